/*
 * Keeps an xkbcommon keymap together with the group in use and the modifier masks worked out from
 * it. Both factories put the context, and the connection if there is one, into an object first, so
 * that a later exception releases them. A named layout goes straight to adopt(), the server's
 * through loadServerKeymap(), which also reads the group. Server changes wait in the connection's
 * queue until refresh() is called. That call may replace the keymap, so anything built from
 * keymap() has to be checked against it afterwards.
 */
#include "platform/keyboard/XkbLayout.h"

#include <xcb/xcb.h>
// The XKB protocol header names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

#include "common/core/Log.h"
#include "platform/keyboard/KeyboardError.h"

namespace rurovaz::platform {
namespace {

// The mask a modifier key sets when held: found by pressing it in a scratch state, so that the answer follows
// the layout's own mapping (AltGr is Mod5 in most layouts, but not in all).
xkb_mod_mask_t maskOfKeyWithSymbol(xkb_keymap* keymap, xkb_keysym_t wanted, bool locks) {
    // A fresh state starts in layout 0 with nothing held, which matches the layout 0, level 0
    // lookup below. The search ends at the first key that yields a mask; without one the result
    // stays 0.
    xkb_state* scratch = xkb_state_new(keymap);
    xkb_mod_mask_t mask = 0;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap) && mask == 0;
         ++key) {
        const xkb_keysym_t* symbols = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap, key, 0, 0, &symbols) != 1 || symbols[0] != wanted) {
            continue;
        }
        xkb_state_update_key(scratch, key, XKB_KEY_DOWN);
        // A locking key is released too, as its mask is read from the locked modifiers: Caps Lock
        // leaves Lock (0x2) set. Shift counts as depressed (0x1) only while it is down, so it is
        // read before the release.
        if (locks) {
            xkb_state_update_key(scratch, key, XKB_KEY_UP);
        }
        mask = xkb_state_serialize_mods(scratch, locks ? XKB_STATE_MODS_LOCKED : XKB_STATE_MODS_DEPRESSED);
        if (!locks) {
            xkb_state_update_key(scratch, key, XKB_KEY_UP);
        }
    }
    xkb_state_unref(scratch);
    return mask;
}

// Follows layout changes (setxkbmap) and group switches of the core keyboard.
void selectLayoutEvents(xcb_connection_t* connection, int32_t deviceId) {
    constexpr uint16_t kEvents =
        XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY | XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    constexpr uint16_t kMapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                                   XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                                   XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                                   XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    constexpr uint16_t kStateParts =
        XCB_XKB_STATE_PART_GROUP_BASE | XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    // The affect fields name the bits to change, the details fields their new values. Limiting the
    // state parts to the group keeps plain modifier presses from sending events.
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = kStateParts;
    details.stateDetails = kStateParts;
    xcb_xkb_select_events_aux(connection, static_cast<xcb_xkb_device_spec_t>(deviceId), kEvents, 0, 0, kMapParts,
                              kMapParts, &details);
    xcb_flush(connection);
}

}  // namespace

XkbLayout::XkbLayout(xkb_context* context, xcb_connection_t* connection) : context_(context), connection_(connection) {}

XkbLayout::~XkbLayout() {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(context_);
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
}

std::unique_ptr<XkbLayout> XkbLayout::fromNames(const std::string& layout, const std::string& variant) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (context == nullptr) {
        throw KeyboardError("xkbcommon context could not be created");
    }
    std::unique_ptr<XkbLayout> result(new XkbLayout(context, nullptr));
    const xkb_rule_names names{"evdev", "pc105", layout.c_str(), variant.c_str(), ""};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) {
        throw KeyboardError("keyboard layout \"" + layout + "\" variant \"" + variant + "\" could not be compiled");
    }
    result->adopt(keymap);
    return result;
}

std::unique_ptr<XkbLayout> XkbLayout::fromServer() {
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection) != 0) {
        // A failed xcb_connect still returns an object that has to be given back.
        xcb_disconnect(connection);
        const char* display = std::getenv("DISPLAY");
        throw KeyboardError(std::string("no X display to read the keyboard layout from (DISPLAY=") +
                            (display != nullptr ? display : "") + ")");
    }
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    std::unique_ptr<XkbLayout> result(new XkbLayout(context, connection));
    if (context == nullptr ||
        xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &result->xkbEventBase_,
                                    nullptr) == 0) {
        throw KeyboardError("the X server has no XKB extension");
    }
    result->deviceId_ = xkb_x11_get_core_keyboard_device_id(connection);
    if (result->deviceId_ < 0) {
        throw KeyboardError("the X server reports no core keyboard");
    }
    // Selected before the keymap is read: a change in between is then queued and makes the next
    // refresh() load again, while the other order would miss it.
    selectLayoutEvents(connection, result->deviceId_);
    result->loadServerKeymap();
    return result;
}

void XkbLayout::loadServerKeymap() {
    xkb_keymap* keymap = xkb_x11_keymap_new_from_device(context_, connection_, deviceId_, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_state* state = keymap != nullptr ? xkb_x11_state_new_from_device(keymap, connection_, deviceId_) : nullptr;
    // Catches both failures, as the state is also null without a keymap. Throwing here leaves the
    // old keymap, group and masks untouched, so refresh() can log the error and carry on with
    // them.
    if (state == nullptr) {
        xkb_keymap_unref(keymap);
        throw KeyboardError("the X server's keyboard layout could not be read");
    }
    group_ = xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE);
    xkb_state_unref(state);
    adopt(keymap);
}

// Takes over the caller's reference and drops the one to the old keymap. The masks belong to a
// keymap and are searched again for each new one.
void XkbLayout::adopt(xkb_keymap* keymap) {
    xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    shiftMask_ = maskOfKeyWithSymbol(keymap, XKB_KEY_Shift_L, false);
    lockMask_ = maskOfKeyWithSymbol(keymap, XKB_KEY_Caps_Lock, true);
    altGrMask_ = maskOfKeyWithSymbol(keymap, XKB_KEY_ISO_Level3_Shift, false);
    // Groups count from 0: if group 1 is in use and the new keymap has a single layout, 1 >= 1
    // holds and group 0 is taken.
    if (group_ >= xkb_keymap_num_layouts(keymap)) {
        group_ = 0;
    }
}

void XkbLayout::refresh() {
    if (connection_ == nullptr) {
        return;
    }
    bool reload = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if (event->response_type == xkbEventBase_) {
            // Every XKB event starts with its own type in the second byte.
            const auto* any = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
            if (any->xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || any->xkbType == XCB_XKB_MAP_NOTIFY) {
                reload = true;
            } else if (any->xkbType == XCB_XKB_STATE_NOTIFY) {
                group_ = any->group;
            }
        }
        std::free(event);
    }
    // Waits until the queue is drained, so that several map events cost one reload. The reload
    // also reads the group afresh, replacing what the state events set.
    if (reload) {
        try {
            loadServerKeymap();
        } catch (const KeyboardError& e) {
            Log::write("keyboard layout change not taken in: %s", e.what());
        }
    }
}

// xkbcommon brings a group the key does not have into that key's range, so a key with one group
// still answers while group 1 is in use. Of several symbols the first counts.
xkb_keysym_t XkbLayout::baseSymbol(xkb_keycode_t key) const {
    const xkb_keysym_t* symbols = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap_, key, group_, 0, &symbols) < 1) {
        return XKB_KEY_NoSymbol;
    }
    return symbols[0];
}

}  // namespace rurovaz::platform
