#pragma once

#include <cstdint>
#include <string>

namespace rurovaz::viewer {

// The local Alt+Tab capture through the optional library "libTavrilet.so" beside the viewer, loaded by name when
// the session object is built. While installed, the library reports the operator's Alt+Tab to this process's
// frame window endpoint as commands 2036 to 2039. A missing library or export is logged once and leaves the
// capture without effect. Used on the window thread only.
class AltTabCapture {
public:
    explicit AltTabCapture(const std::string& programFolder);
    ~AltTabCapture();
    AltTabCapture(const AltTabCapture&) = delete;
    AltTabCapture& operator=(const AltTabCapture&) = delete;

    bool available() const;
    // `viewWindow` is the native window of the view the grab belongs to. Installing twice, or removing what is
    // not installed, does nothing.
    void install(uintptr_t viewWindow);
    void uninstall();
    bool installed() const { return installed_; }

private:
    void* library_ = nullptr;
    using InstallFn = int (*)(uintptr_t);
    using UninstallFn = void (*)();
    InstallFn install_ = nullptr;
    UninstallFn uninstall_ = nullptr;
    bool installed_ = false;
};

}  // namespace rurovaz::viewer
