#include "platform/registry/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/core/Exception.h"
#include "common/text/IniFile.h"
#include "platform/system/Folders.h"

namespace rurovaz::platform {
namespace {

// Holds an exclusive flock on a lock file for as long as it lives. The lock
// is on a file of its own because the store itself is replaced by rename,
// which would leave a lock on the old file guarding nothing.
class ExclusiveFileLock {
public:
    explicit ExclusiveFileLock(const std::filesystem::path& path)
        : descriptor_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (descriptor_ < 0) {
            throw SystemError("cannot open " + path.string() + ": " + std::strerror(errno), errno);
        }
        while (::flock(descriptor_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(descriptor_);
                throw SystemError("cannot lock " + path.string() + ": " + std::strerror(error), error);
            }
        }
    }
    ~ExclusiveFileLock() { ::close(descriptor_); }  // closing releases the lock
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

private:
    int descriptor_;
};

}  // namespace

RegistryStore::RegistryStore(std::filesystem::path file) : file_(std::move(file)) {}

RegistryStore RegistryStore::localMachine() { return RegistryStore(commonAppDataFolder() / "registry.ini"); }

std::optional<std::string> RegistryStore::readString(std::string_view keyPath, std::string_view valueName) const {
    return IniFile::load(file_).find(keyPath, valueName);
}

void RegistryStore::writeString(std::string_view keyPath, std::string_view valueName, std::string_view value) {
    std::error_code error;
    if (!file_.parent_path().empty()) {
        std::filesystem::create_directories(file_.parent_path(), error);
    }
    if (error) {
        throw SystemError("cannot create " + file_.parent_path().string() + ": " + error.message(), error.value());
    }
    std::filesystem::path lockPath = file_;
    lockPath += ".lock";
    const ExclusiveFileLock lock(lockPath);
    IniFile store = IniFile::load(file_);
    store.write(keyPath, valueName, value);
    store.save(file_);
}

}  // namespace rurovaz::platform
