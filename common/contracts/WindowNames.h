#pragma once

// Window classes and titles by which one program finds another's window.
namespace rurovaz::window_name {

// The launcher's main window: the target of the viewer's event codes.
inline constexpr const char* kLauncherClass = "Lanmara";
// The viewer's session frame: the target of the launcher's end-of-session codes.
inline constexpr const char* kViewerClass = "QORA_Viewer";
// The hidden window of a listening viewer; class and title alike.
inline constexpr const char* kViewerListeningClass = "QORA_Viewer Daemon";
// The file module's main window.
inline constexpr const char* kFileModuleClass = "TfrmClientMain";
// The sound module's control window: looked up by title first, then by class.
inline constexpr const char* kSoundModuleClass = "Tfrm_SoundMain";
inline constexpr const char* kSoundModuleTitle = "Brindlecom Ambrix";

}  // namespace rurovaz::window_name
