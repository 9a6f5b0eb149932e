#pragma once

#include <memory>

#include "platform/keyboard/InputMethodState.h"

namespace rurovaz::viewer {

// The input method of the display the windows are on: on X (Qt's xcb platform) the keyboard's group, through
// Qt's own connection; nothing on another platform (the offscreen one of the tests) or without XKB (logged).
std::unique_ptr<platform::InputMethodState> displayInputMethod();

}  // namespace rurovaz::viewer
