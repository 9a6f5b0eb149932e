/*
 * Reads the lock lights of the X server and sends it synthetic key events over a display
 * connection of its own. The constructor opens that connection and makes sure XTEST is there, so
 * the other methods use both without checking again. synthesize() goes from virtual key to scan
 * code to X keycode, and works only for the keys in kSynthesizedKeys.
 */
#include "platform/keyboard/XLocalKeyboard.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <iterator>

#include "platform/keyboard/KeyboardError.h"
#include "platform/keyboard/ScanCodes.h"

namespace rurovaz::platform {
namespace {

// Where the keys the viewer may synthesize sit; generic codes stand for the left key.
constexpr std::pair<uint8_t, ScanCode> kSynthesizedKeys[] = {
    {vk::kCapital, {0x3A, false}}, {vk::kShift, {0x2A, false}},   {vk::kLShift, {0x2A, false}},
    {vk::kRShift, {0x36, false}},  {vk::kControl, {0x1D, false}}, {vk::kLControl, {0x1D, false}},
    {vk::kRControl, {0x1D, true}}, {vk::kMenu, {0x38, false}},    {vk::kLMenu, {0x38, false}},
    {vk::kRMenu, {0x38, true}},    {vk::kTab, {0x0F, false}},
};

}  // namespace

struct XLocalKeyboard::Connection {
    Display* display = nullptr;
    // Closing here also covers a constructor that throws after opening the display:
    // ~XLocalKeyboard() does not run then, but the finished connection_ member is destroyed.
    ~Connection() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

XLocalKeyboard::XLocalKeyboard() : connection_(std::make_unique<Connection>()) {
    // A null name makes Xlib use the DISPLAY environment variable.
    connection_->display = XOpenDisplay(nullptr);
    if (connection_->display == nullptr) {
        throw KeyboardError("no X display for the local keyboard");
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(connection_->display, &event, &error, &major, &minor) == False) {
        throw KeyboardError("the X server has no XTEST extension");
    }
}

// Defined here because unique_ptr can delete Connection only where the type is complete.
XLocalKeyboard::~XLocalKeyboard() = default;

bool XLocalKeyboard::indicatorOn(const char* name) {
    Display* display = connection_->display;
    const Atom atom = XInternAtom(display, name, False);
    Bool on = False;
    // A server without an indicator of this name counts as having the lock off.
    if (XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr) == False) {
        return false;
    }
    return on == True;
}

bool XLocalKeyboard::capsLockOn() { return indicatorOn("Caps Lock"); }

bool XLocalKeyboard::scrollLockOn() { return indicatorOn("Scroll Lock"); }

void XLocalKeyboard::synthesize(uint8_t virtualKey, bool down) {
    const auto* key = std::find_if(std::begin(kSynthesizedKeys), std::end(kSynthesizedKeys),
                                   [virtualKey](const auto& k) { return k.first == virtualKey; });
    if (key == std::end(kSynthesizedKeys)) {
        return;
    }
    // The right Alt, for instance, is 0x38 extended, input code 100 and so keycode 108.
    const auto keycode = xKeycodeOfScanCode(key->second);
    if (!keycode) {
        return;
    }
    // The last argument is a delay in milliseconds; CurrentTime is 0, so the event is due at once.
    XTestFakeKeyEvent(connection_->display, *keycode, down ? True : False, CurrentTime);
    // Xlib buffers requests; without the flush the event could wait until some later call.
    XFlush(connection_->display);
}

}  // namespace rurovaz::platform
