#pragma once

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <optional>
#include <string>

struct xcb_connection_t;

namespace rurovaz::platform {

// A keyboard layout as libxkbcommon sees it: either the X server's current one, followed as it changes, or
// one compiled from layout names (tests, and a viewer without a display). Knows the modifier masks that
// Shift, Caps Lock and AltGr set, and the group in use.
class XkbLayout {
public:
    // The X server's layout (DISPLAY); throws KeyboardError without a display or without XKB.
    static std::unique_ptr<XkbLayout> fromServer();
    // A layout from the XKB names, e.g. ("de", "") or ("us", "intl"); throws KeyboardError for unknown names.
    static std::unique_ptr<XkbLayout> fromNames(const std::string& layout, const std::string& variant = "");

    ~XkbLayout();
    XkbLayout(const XkbLayout&) = delete;
    XkbLayout& operator=(const XkbLayout&) = delete;

    // Takes in the server's changes of layout and group since the last call; nothing for a named layout.
    void refresh();

    xkb_context* context() const { return context_; }
    xkb_keymap* keymap() const { return keymap_; }
    xkb_layout_index_t group() const { return group_; }
    xkb_mod_mask_t shiftMask() const { return shiftMask_; }
    xkb_mod_mask_t lockMask() const { return lockMask_; }
    // 0 when the layout has no AltGr key.
    xkb_mod_mask_t altGrMask() const { return altGrMask_; }

    // The symbol of the key with no modifier in the current group.
    xkb_keysym_t baseSymbol(xkb_keycode_t key) const;

private:
    XkbLayout(xkb_context* context, xcb_connection_t* connection);
    void adopt(xkb_keymap* keymap);
    void loadServerKeymap();

    xkb_context* context_;
    xcb_connection_t* connection_;  // only for the server's layout
    int32_t deviceId_ = -1;
    uint8_t xkbEventBase_ = 0;
    xkb_keymap* keymap_ = nullptr;
    xkb_layout_index_t group_ = 0;
    xkb_mod_mask_t shiftMask_ = 0;
    xkb_mod_mask_t lockMask_ = 0;
    xkb_mod_mask_t altGrMask_ = 0;
};

}  // namespace rurovaz::platform
