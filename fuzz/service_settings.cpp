// The service settings file can be replaced by anyone who can write beside the
// programs or set RUROVAZ_SERVICE_INI: any text gives settings that hold every
// rule, or a SettingsError.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/settings/ServiceSettings.h"

namespace {

// An anonymous in-memory file, rewritten for each input: no disk, and the path
// is the only way load() takes its text.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("service.ini", MFD_CLOEXEC)), path_("/proc/self/fd/" + std::to_string(fd_)) {}

    bool hold(const uint8_t* data, size_t size) {
        return fd_ >= 0 && ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, data, size, 0) == static_cast<ssize_t>(size);
    }
    const std::string& path() const { return path_; }

private:
    int fd_;
    std::string path_;
};

bool holdsEveryRule(const rurovaz::ServiceSettings& s) {
    const auto& ports = s.ports;
    return s.cipher.key.size() == 20 && s.scramblerKey.size() == 20 && s.markers.start.size() == 20 &&
           s.markers.startV.size() == 21 && s.markers.startV.back() == 'V' && s.markers.startS.size() == 21 &&
           s.markers.startS.back() == 'S' && s.markers.end.size() == 20 && s.listenToken.size() == 17 &&
           !s.gatewayServer.empty() && !s.webServer.empty() && !s.reportServer.empty() && !s.codePage.empty() &&
           !s.wmvEncoder.empty() && ports.gateway != 0 && ports.main != 0 && ports.agent != 0 && ports.file != 0 &&
           ports.sound != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    if (!file.hold(data, size)) {
        __builtin_trap();  // the harness itself failed
    }
    try {
        if (!holdsEveryRule(rurovaz::ServiceSettings::load(file.path()))) {
            __builtin_trap();
        }
    } catch (const rurovaz::SettingsError&) {
    }
    return 0;
}
