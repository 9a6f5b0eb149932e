/*
 * Follows the kernel's link to the running executable and returns its parent folder; an unreadable
 * link throws SystemError with the errno.
 */
#include "platform/system/ProgramFolder.h"

#include "common/core/Exception.h"

namespace rurovaz::platform {

std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw SystemError("cannot read /proc/self/exe: " + error.message(), error.value());
    }
    return executable.parent_path();
}

}  // namespace rurovaz::platform
