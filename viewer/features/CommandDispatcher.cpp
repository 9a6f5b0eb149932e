/*
 * Turns a command number into calls on the frame, the remote session, the settings, the features
 * and the modules, and gathers the state the menus show. run() passes the number through stages in
 * a fixed order; each returns false for a number it does not know, so that the next can try. Only
 * pictureQuality_ and blanking_ are remembered here; menuState() reads the other changing values
 * afresh from their owners.
 */
#include "viewer/features/CommandDispatcher.h"

#include "common/core/Log.h"
#include "viewer/features/CommandNumbers.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {
namespace {

using namespace command;

// Extension messages the commands send.
constexpr uint8_t kChatOpened = 0;
constexpr uint8_t kRestart = 5;
constexpr uint8_t kDrawingOpened = 11;
constexpr uint8_t kProcessListRequest = 22;
constexpr uint8_t kBlankingOn = 24;
constexpr uint8_t kBlankingOff = 25;
constexpr uint8_t kCaptureDriverOn = 51;
constexpr uint8_t kCaptureDriverOff = 52;
constexpr uint8_t kControlHandedOver = 67;
constexpr uint8_t kPowerOff = 70;
constexpr uint8_t kLogOff = 71;
constexpr uint8_t kTypedKeysOn = 72;
constexpr uint8_t kTypedKeysOff = 73;
constexpr uint8_t kDownloadRequest = 91;

// The protocol level from which the agent takes the upload and download commands.
constexpr int kFileCommandsLevel = 25;

// The inverse of transferOption(), used by menuState(). Automatic leaves the switch for the final
// return, so a value outside the enumeration also gives the automatic command.
uint32_t transferCommand(QualityOption quality) {
    switch (quality) {
        case QualityOption::NetworkPriority:
            return kTransferNetworkFirst;
        case QualityOption::RefreshPriority:
            return kTransferRefreshFirst;
        case QualityOption::Automatic:
            break;
    }
    return kTransferAutomatic;
}

}  // namespace

// Accepts any number: one that is neither of the two priority commands, zero and negatives
// included, means Automatic.
QualityOption transferOption(int64_t command) {
    switch (command) {
        case kTransferNetworkFirst:
            return QualityOption::NetworkPriority;
        case kTransferRefreshFirst:
            return QualityOption::RefreshPriority;
        default:
            return QualityOption::Automatic;
    }
}

CommandDispatcher::CommandDispatcher(Links links, SessionRights rights, bool serviceSession)
    : links_(links), rights_(rights), serviceSession_(serviceSession) {}

// True means the command was recognised, not that it had an effect: a refused right or a declined
// question still returns true. For key sequences the answer is keyCommand()'s own.
bool CommandDispatcher::run(uint32_t id) {
    // Comes before every stage, so a service-only command cannot reach the agent of another kind
    // of session by any path.
    if (!serviceSession_ && SessionMenu::serviceOnly(id)) {
        Log::write("command %u needs the service's agent", id);
        return true;
    }
    // Handled ahead of the range check and of releaseModifiers(), so these commands cause no key
    // releases here; the Alt+Tab steps in particular find the modifiers as they are.
    if (runSessionCommand(id)) {
        return true;
    }
    // Tested before the key sequences, so that the lock command cannot reach keyCommand() without
    // its question.
    if (id == kLockScreen) {
        // Nothing would reach the agent in view-only state, so nothing is asked either.
        if (!viewOnly() && links_.prompts.ask(text::k248LockQuestion)) {
            links_.frame.keyCommand(id);
        }
        return true;
    }
    if (KeyCommands::isKeySequence(id)) {
        return links_.frame.keyCommand(id);
    }
    // Menu commands must lie between these two numbers. One added outside the range is refused
    // here even if a group below handles it; nothing has been sent to the agent by then.
    if (id < kRefresh || id > kSendAltTab) {
        Log::write("command %u unknown", id);
        return false;
    }
    releaseModifiers();
    if (runMenuCommand(id)) {
        return true;
    }
    Log::write("command %u unknown", id);
    return false;
}

// A false from keyCommand() for an Alt+Tab step makes run() go on to its later stages; every other
// case listed ends the search.
bool CommandDispatcher::runSessionCommand(uint32_t id) {
    switch (id) {
        case kSessionEnded:
            links_.frame.closeWithoutQuestions();
            return true;
        case kSecondMonitorViewerEnded:
            links_.frame.secondMonitorViewerEnded();
            return true;
        case kAltTabStart:
        case kAltTabAgain:
        case kAltTabReleased:
        case kAltTabEnd:
            return links_.frame.keyCommand(id);
        case kRestoreFrame:
            links_.frame.restore();
            return true;
        case kSupportStarted:
            links_.prompts.inform(text::kSupportStarted);
            return true;
        case kFileTransferStep1:
        case kFileTransferStep2:
            links_.features.fileTransferStep(id);
            return true;
        default:
            return false;
    }
}

// The first group that knows the number ends the search, so a number handled in two groups would
// only ever reach the earlier one.
bool CommandDispatcher::runMenuCommand(uint32_t id) {
    return runViewCommand(id) || runRemoteCommand(id) || runFeatureCommand(id) || runOptionCommand(id);
}

// Runs before each menu command, so that a modifier still down at the agent does not combine with
// later input. In view-only state no releases are sent.
void CommandDispatcher::releaseModifiers() {
    if (!viewOnly()) {
        KeyCommands(links_.rfb).releaseModifiers();
    }
}

bool CommandDispatcher::runViewCommand(uint32_t id) {
    SessionFrame& frame = links_.frame;
    const ViewSettings& view = frame.settings();
    switch (id) {
        case kRefresh:
            links_.rfb.requestFullUpdate();
            return true;
        case kHighQuality:
        case kLowQuality:
            // Kept for menuState() to report; unlike the transfer choice, it is not written to the
            // settings here.
            pictureQuality_ = id;
            links_.rfb.requestReformat();
            return true;
        case kActualSize:
        case kThreeQuarters:
        case kHalfSize:
        case kFitToWindow:
            frame.scaleCommand(id);
            return true;
        case kFullScreen:
            frame.setFullScreen(!view.fullScreen);
            return true;
        case kAlwaysOnTop: {
            // Worked out once before the setter runs, because view may refer to the frame's live
            // settings; the frame and the stored option thus get the same value.
            const bool on = !view.alwaysOnTop;
            frame.setAlwaysOnTop(on);
            links_.settings.set(option::kAlwaysTop, on ? 1 : 0);
            return true;
        }
        // Both commands flip the same flag. With auto-scroll on, either one turns it off and so
        // turns wheel-button scroll on.
        case kAutoScroll:
        case kWheelScroll: {
            // One setting: wheel-button scroll is on exactly when edge auto-scroll is off.
            const bool on = !view.autoScroll;
            frame.setAutoScroll(on);
            links_.settings.set(option::kAutoScroll, on ? 1 : 0);
            return true;
        }
        case kCursorOwnColours:
        case kCursorYellow: {
            // Choosing a colour also switches the drawn cursor on, in the frame and in the
            // settings. kCursorRemote switches only the drawing off, so the stored colour
            // survives.
            const bool yellow = id == kCursorYellow;
            links_.settings.set(option::kCursorInvert, yellow ? 1 : 0);
            frame.setCursorYellow(yellow);
            frame.setCursorDrawn(true);
            links_.settings.set(option::kCursor, 1);
            return true;
        }
        case kCursorRemote:
            frame.setCursorDrawn(false);
            links_.settings.set(option::kCursor, 0);
            return true;
        case kViewOnly:
            frame.toggleViewOnly();
            return true;
        case kToolbarControl:
            frame.clickToolbarControl();
            return true;
        case kAllMonitors:
        case kMainMonitor:
        case kSecondMonitor: {
            // kAllMonitors gives 0. The other two numbers must follow it in the order
            // monitorSelection counts in, or the wrong monitor is picked.
            const int selection = static_cast<int>(id - kAllMonitors);
            const SessionState state = links_.rfb.state();
            // With one monitor, or with the selection already in force, the command counts as
            // handled and changes nothing.
            if (state.dualMonitor && state.monitorSelection != selection) {
                frame.selectMonitor(selection);
            }
            return true;
        }
        case kSecondMonitorElsewhere:
            frame.showSecondMonitorElsewhere();
            return true;
        default:
            return false;
    }
}

bool CommandDispatcher::runRemoteCommand(uint32_t id) {
    RfbSession& rfb = links_.rfb;
    switch (id) {
        case kTransferAutomatic:
        case kTransferNetworkFirst:
        case kTransferRefreshFirst:
            chooseTransfer(id);
            return true;
        case kCaptureDriver: {
            // Read before anything is sent, since both the message and the new state derive from
            // it. The new state is set at once, without waiting here for an answer, so the next
            // command sends the opposite message.
            const bool wasOn = rfb.state().captureDriver;
            rfb.sendExtension(wasOn ? kCaptureDriverOff : kCaptureDriverOn);
            rfb.setCaptureDriver(!wasOn);
            return true;
        }
        case kRestartRemote:
            confirmAndSend(text::k245RestartQuestion, kRestart);
            return true;
        case kPowerOffRemote:
            confirmAndSend(text::k246PowerOffQuestion, kPowerOff);
            return true;
        case kLogOffRemote:
            confirmAndSend(text::k247LogOffQuestion, kLogOff);
            return true;
        case kHandOverControl:
            confirmAndSend(text::kHandOverControlQuestion, kControlHandedOver);
            return true;
        case kBlankRemoteScreen:
            // The agent gets separate on and off messages, so the choice depends on blanking_ as
            // it was before the flip.
            rfb.sendExtension(blanking_ ? kBlankingOff : kBlankingOn);
            blanking_ = !blanking_;
            return true;
        case kShowTypedKeys: {
            const bool on = !links_.settings.isOn(option::kViewInputChar);
            links_.settings.set(option::kViewInputChar, on ? 1 : 0);
            rfb.sendExtension(on ? kTypedKeysOn : kTypedKeysOff);
            return true;
        }
        case kReleaseModifiers:
            return true;  // the release before every command is all it does
        default:
            return false;
    }
}

bool CommandDispatcher::runFeatureCommand(uint32_t id) {
    FeatureCommands& features = links_.features;
    switch (id) {
        case kRecording:
            // The same right is needed to stop a recording as to start one.
            if (allowed(rights_.capture, text::k282NoCaptureRight)) {
                features.toggleRecording();
            }
            return true;
        case kSavePicture:
            if (allowed(rights_.capture, text::k282NoCaptureRight)) {
                features.savePicture();
            }
            return true;
        case kDrawing:
            // Opening tells the agent before the local drawing starts; closing sends no message
            // from here.
            if (features.drawingOpen()) {
                features.closeDrawing();
            } else {
                links_.rfb.sendExtension(kDrawingOpened);
                features.openDrawing();
            }
            return true;
        case kChat:
            links_.rfb.sendExtension(kChatOpened);
            features.openChat();
            return true;
        case kProcessList:
            links_.rfb.sendExtension(kProcessListRequest);
            features.processListRequested();
            return true;
        case kFileTransfer:
            // The right is checked first, so a missing right is explained to the operator, while a
            // disabled button ends the command silently.
            if (allowed(rights_.fileTransfer, text::k281NoFileRight) && links_.frame.fileTransferButtonEnabled()) {
                links_.modules.fileTransfer();
            }
            return true;
        case kRemoteSound:
            links_.modules.toggleRemoteSound();
            return true;
        case kVoiceChat:
            links_.modules.toggleVoiceChat();
            return true;
        case kUpload:
            // An agent at level 24 gets nothing and the operator sees no message; from 25 on the
            // upload goes ahead.
            if (allowed(rights_.fileTransfer, text::k281NoFileRight) &&
                links_.rfb.state().agentLevel >= kFileCommandsLevel) {
                features.upload();
            }
            return true;
        case kDownload:
            if (allowed(rights_.fileTransfer, text::k281NoFileRight) &&
                links_.rfb.state().agentLevel >= kFileCommandsLevel) {
                // The request leaves before the feature is told of it. An upload, by contrast,
                // sends nothing from here.
                links_.rfb.sendExtension(kDownloadRequest);
                features.downloadRequested();
            }
            return true;
        case kClipboardFiles:
            features.sendClipboardFiles();
            return true;
        default:
            return false;
    }
}

bool CommandDispatcher::runOptionCommand(uint32_t id) {
    switch (id) {
        case kUseHotKeys:
            toggleOption(option::kUseHotKey);
            return true;
        case kSaveScreenSize:
            toggleOption(option::kSaveScreenSize);
            return true;
        case kSendAltTab:
            toggleOption(option::kSendAltTab);
            // Read back after the toggle, so the frame receives the new value and not the old one.
            links_.frame.setAltTabCapture(links_.settings.isOn(option::kSendAltTab));
            return true;
        default:
            return false;
    }
}

// Sends nothing when the operator declines. The question blocks the command until it is answered,
// so the message can only follow a yes.
void CommandDispatcher::confirmAndSend(const char* question, uint8_t subtype) {
    if (links_.prompts.ask(question)) {
        links_.rfb.sendExtension(subtype);
    }
}

void CommandDispatcher::chooseTransfer(uint32_t id) {
    const QualityOption chosen = transferOption(id);
    // Choosing the option already in force neither touches the session nor rewrites the setting.
    if (links_.rfb.state().quality == chosen) {
        return;
    }
    links_.rfb.setQualityOption(chosen);
    // The command number is stored, not the enumeration's value; transferOption() turns it back
    // into an option.
    links_.settings.set(option::kQuality, id);
}

void CommandDispatcher::toggleOption(option::Integer option) {
    links_.settings.set(option, links_.settings.isOn(option) ? 0 : 1);
}

// Informs the operator on refusal, so callers need only skip the action. In a condition it belongs
// before silent tests, or the refusal would go unexplained.
bool CommandDispatcher::allowed(bool right, const char* refusal) {
    if (!right) {
        links_.prompts.inform(refusal);
    }
    return right;
}

MenuState CommandDispatcher::menuState() const {
    // One copy serves all the session's fields, so they describe the same moment even if the
    // session changes meanwhile.
    const SessionState session = links_.rfb.state();
    const RemoteSettings& settings = links_.settings;
    MenuState s;
    s.scale = links_.frame.currentScale();
    s.view = links_.frame.settings();
    s.pictureQuality = pictureQuality_;
    // Given as a command number, so it can be compared directly with the numbers of the menu's
    // entries.
    s.transferChoice = transferCommand(session.quality);
    s.dualMonitor = session.dualMonitor;
    s.monitorSelection = session.monitorSelection;
    s.viewInputChar = settings.isOn(option::kViewInputChar);
    s.sendAltTab = settings.isOn(option::kSendAltTab);
    s.saveScreenSize = settings.isOn(option::kSaveScreenSize);
    s.useHotKey = settings.isOn(option::kUseHotKey);
    s.viewOnly = session.viewOnly;
    s.recording = links_.features.recording();
    s.drawing = links_.features.drawingOpen();
    s.blanking = blanking_;
    s.captureDriver = session.captureDriver;
    s.sound = links_.modules.soundStatus();
    s.processListOpen = links_.features.processListOpen();
    s.protocolMinor = session.agentLevel;
    s.windows8 = session.windows8;
    s.serviceSession = serviceSession_;
    return s;
}

}  // namespace rurovaz::viewer
