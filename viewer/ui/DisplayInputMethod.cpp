/*
 * Makes the input method state for the X display, or returns null, which callers must expect.
 */
#include "viewer/ui/DisplayInputMethod.h"

#include <QGuiApplication>

#include "common/core/Log.h"
#include "platform/keyboard/KeyboardError.h"

namespace rurovaz::viewer {

std::unique_ptr<platform::InputMethodState> displayInputMethod() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) {
        return nullptr;
    }
    // A keyboard failure costs only this feature: it is logged and treated like a platform without
    // X.
    try {
        return std::make_unique<platform::InputMethodState>(x11->connection());
    } catch (const platform::KeyboardError& e) {
        Log::write("%s", e.what());
        return nullptr;
    }
}

}  // namespace rurovaz::viewer
