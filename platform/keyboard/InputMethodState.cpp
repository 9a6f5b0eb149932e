/*
 * Reads and locks the core keyboard's XKB group through blocking XCB round trips. The constructor
 * has to negotiate the extension before the other requests can work. save() keeps what group()
 * reads, and restore() hands it to lockGroup().
 */
#include "platform/keyboard/InputMethodState.h"

#include <xcb/xcb.h>
// The XKB protocol header names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>
#include <memory>

#include "common/core/Log.h"
#include "platform/keyboard/KeyboardError.h"

namespace rurovaz::platform {
namespace {

// XCB allocates replies and errors with malloc and leaves them to the caller, so they need free()
// rather than delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

InputMethodState::InputMethodState(xcb_connection_t* connection) : connection_(connection) {
    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_xkb_use_extension_reply_t> reply(xcb_xkb_use_extension_reply(
        connection_, xcb_xkb_use_extension(connection_, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), &error));
    const XcbReply<xcb_generic_error_t> failure(error);
    if (!reply || !reply->supported) {
        throw KeyboardError("input method state: the X server has no XKB extension");
    }
}

std::optional<uint8_t> InputMethodState::group() const {
    xcb_generic_error_t* error = nullptr;
    const XcbReply<xcb_xkb_get_state_reply_t> reply(
        xcb_xkb_get_state_reply(connection_, xcb_xkb_get_state(connection_, XCB_XKB_ID_USE_CORE_KBD), &error));
    const XcbReply<xcb_generic_error_t> failure(error);
    if (!reply) {
        // A missing reply without an error object means the connection itself failed; that is
        // logged as error 0.
        Log::write("input method state: the keyboard's group not read (X error %d)", failure ? failure->error_code : 0);
        return std::nullopt;
    }
    // This is the locked group, not the effective one, so a group only held or latched for a
    // moment does not count.
    return reply->lockedGroup;
}

bool InputMethodState::lockGroup(uint8_t group) {
    // The 1 says that the group lock is to change; the zero masks leave modifier locks and latches
    // alone.
    const XcbReply<xcb_generic_error_t> failure(xcb_request_check(
        connection_, xcb_xkb_latch_lock_state_checked(connection_, XCB_XKB_ID_USE_CORE_KBD, 0, 0, 1, group, 0, 0, 0)));
    if (failure) {
        Log::write("input method state: group %u not locked (X error %d)", group, failure->error_code);
        return false;
    }
    return true;
}

bool InputMethodState::save() {
    const std::optional<uint8_t> now = group();
    // A failed read keeps the group saved earlier.
    if (!now) {
        return false;
    }
    saved_ = now;
    return true;
}

// The saved group is not cleared, so restoring again locks the same group.
bool InputMethodState::restore() { return !saved_ || lockGroup(*saved_); }

}  // namespace rurovaz::platform
