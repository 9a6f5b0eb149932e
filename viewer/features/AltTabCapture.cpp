/*
 * Binds the hook library at run time, so the viewer neither links against it nor needs it in order
 * to start. The constructor ends either with both exports resolved or with every pointer null.
 * install() and uninstall() act on that outcome and on installed_, which records whether a hook is
 * in place.
 */
#include "viewer/features/AltTabCapture.h"

#include <dlfcn.h>

#include "common/core/Log.h"

namespace rurovaz::viewer {
namespace {

constexpr const char* kLibraryName = "libTavrilet.so";
constexpr const char* kInstallExport = "InstallKeyboardHook";
constexpr const char* kUninstallExport = "UninstallKeyboardHook";

}  // namespace

AltTabCapture::AltTabCapture(const std::string& programFolder) {
    const std::string path = programFolder + "/" + kLibraryName;
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ == nullptr) {
        Log::write("Alt+Tab capture off: %s", dlerror());
        return;
    }
    install_ = reinterpret_cast<InstallFn>(dlsym(library_, kInstallExport));
    uninstall_ = reinterpret_cast<UninstallFn>(dlsym(library_, kUninstallExport));
    // Both exports or neither: a hook that could be set but not removed is never offered, so
    // install_ alone can answer available().
    if (install_ == nullptr || uninstall_ == nullptr) {
        Log::write("Alt+Tab capture off: %s lacks %s", path.c_str(),
                   install_ == nullptr ? kInstallExport : kUninstallExport);
        install_ = nullptr;
        uninstall_ = nullptr;
        dlclose(library_);
        library_ = nullptr;
    }
}

AltTabCapture::~AltTabCapture() {
    // Has to precede dlclose(), since uninstall_ points into the library.
    uninstall();
    if (library_ != nullptr) {
        dlclose(library_);
    }
}

bool AltTabCapture::available() const { return install_ != nullptr; }

void AltTabCapture::install(uintptr_t viewWindow) {
    if (!available() || installed_) {
        return;
    }
    // Zero from the library means failure; installed_ then stays false and a later call tries
    // again.
    installed_ = install_(viewWindow) != 0;
    if (!installed_) {
        Log::write("Alt+Tab capture not installed");
    }
}

void AltTabCapture::uninstall() {
    if (!installed_) {
        return;
    }
    uninstall_();
    installed_ = false;
}

}  // namespace rurovaz::viewer
