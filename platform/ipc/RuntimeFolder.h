#pragma once

#include <filesystem>
#include <string_view>

namespace rurovaz::platform {

// The folder under which pipes, mailslots and window endpoints live:
// $XDG_RUNTIME_DIR/rurovaz, else /tmp/rurovaz-<uid>. It and each area inside it
// are private to the user (mode 0700), which is what keeps other users away
// from every socket in them.
enum class RuntimeArea { Pipe, Mailslot, Window };

// Where the runtime folder is, without creating or checking anything.
std::filesystem::path runtimeFolderLocation();

// The folder of one area, created (mode 0700) with the runtime folder when
// missing. Throws UnsafeRuntimeFolder when either exists but is not private to
// the current user, IpcError when it cannot be created.
std::filesystem::path runtimeFolder(RuntimeArea area);

// The socket path for a Windows-style object name: "\\.\pipe\NAME" (or just
// NAME) becomes <runtime>/pipe/NAME. Throws IpcError (EINVAL) for an empty name,
// one with '/' or a NUL, "." or "..", and (ENAMETOOLONG) when the path does
// not fit a Unix socket address.
std::filesystem::path runtimeSocketPath(RuntimeArea area, std::string_view name);

}  // namespace rurovaz::platform
