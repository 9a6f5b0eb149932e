#pragma once

#include <cstdint>
#include <optional>

struct xcb_connection_t;

namespace rurovaz::platform {

// The input method's conversion state of one window, on the display's core keyboard. X has no input-method
// context per window; the keyboard's locked XKB group stands in for it: group 0 is the first layout and means no
// native-language composition, a further group (setxkbmap -layout us,kr) the native one. save() remembers the
// group, restore() locks the remembered one again, reset() locks group 0. A request the server refuses is logged
// and reported as false; the keyboard stays as it was.
class InputMethodState {
public:
    // `connection`: a connection to the display, not owned (the windows' own). Throws KeyboardError when the
    // server has no XKB extension.
    explicit InputMethodState(xcb_connection_t* connection);

    // The locked group now; nothing when the server does not answer.
    std::optional<uint8_t> group() const;
    bool lockGroup(uint8_t group);

    bool save();
    // Nothing to do (true) when nothing was saved.
    bool restore();
    bool reset() { return lockGroup(0); }
    std::optional<uint8_t> saved() const { return saved_; }

private:
    xcb_connection_t* connection_;
    std::optional<uint8_t> saved_;
};

}  // namespace rurovaz::platform
