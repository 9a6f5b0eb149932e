#pragma once

#include <filesystem>
#include <string>

#include "common/core/Exception.h"

namespace rurovaz::platform {

// A pipe, mailslot or window endpoint could not be created, reached or used.
// The message names the socket; errorNumber() is the system's errno (ENOENT:
// nobody serves that name, ECONNREFUSED: its process is gone, ETIMEDOUT: a
// wait with a limit ran out, ...).
class IpcError : public SystemError {
public:
    using SystemError::SystemError;
};

// The runtime folder (or one of its areas) exists but is not ours alone: it is
// owned by another user, other users may enter it, or it is not a folder.
// We never use such a folder: anyone who can enter it could serve our pipes.
class UnsafeRuntimeFolder : public Exception {
public:
    UnsafeRuntimeFolder(const std::filesystem::path& folder, const std::string& reason)
        : Exception("refusing runtime folder " + folder.string() + ": " + reason), folder_(folder) {}

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

}  // namespace rurovaz::platform
