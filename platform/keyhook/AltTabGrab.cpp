/*
 * Grabs Alt+Tab on an X root window and turns the key events that follow into reports. The
 * constructor connects, grabs the key and makes a wake pipe before it lets the thread go. From
 * then on run() waits on the X socket and the pipe and passes key events to handle(), which keeps
 * track of whether a switch is in progress. Reports are made on that thread, so a slow callback
 * holds up the events behind it.
 */
#include "platform/keyhook/AltTabGrab.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/contracts/AltTabCommands.h"
#include "common/core/Log.h"
#include "platform/keyboard/ScanCodes.h"

namespace rurovaz::platform {
namespace {

// Caps Lock and Num Lock change the modifier state a grab is matched against: grab every combination.
constexpr uint16_t kLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// X keycodes are 8 bits wide, so a larger value is refused here; the cast would otherwise cut it
// down to another key.
xcb_keycode_t keycodeOf(ScanCode scan) {
    const std::optional<uint32_t> keycode = xKeycodeOfScanCode(scan);
    if (!keycode || *keycode > 255) {
        throw KeyHookError("no X key for scan code " + std::to_string(scan.code));
    }
    return static_cast<xcb_keycode_t>(*keycode);
}

}  // namespace

// Owns the connection, the grabs and the pipe. As a complete member of AltTabGrab it is also
// destroyed when that constructor throws, so each field starts with a value the destructor can
// recognise as not yet opened.
struct AltTabGrab::Connection {
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;
    xcb_keycode_t tab = keycodeOf({0x0F, false});
    xcb_keycode_t leftAlt = keycodeOf({0x38, false});
    xcb_keycode_t rightAlt = keycodeOf({0x38, true});
    int wake[2] = {-1, -1};  // written to end the thread's wait

    ~Connection() {
        if (x != nullptr) {
            for (const uint16_t locks : kLockVariants) {
                xcb_ungrab_key(x, tab, root, XCB_MOD_MASK_1 | locks);
            }
            xcb_ungrab_keyboard(x, XCB_CURRENT_TIME);
            // Requests wait in xcb's buffer; this sends the ungrabs before the connection goes.
            xcb_flush(x);
            xcb_disconnect(x);
        }
        for (const int fd : wake) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
};

AltTabGrab::AltTabGrab(uint32_t window, Report report)
    : connection_(std::make_unique<Connection>()), report_(std::move(report)) {
    Connection& c = *connection_;
    int screenNumber = 0;
    c.x = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c.x) != 0) {
        xcb_disconnect(c.x);
        // Cleared so that ~Connection does not disconnect a second time.
        c.x = nullptr;
        const char* display = std::getenv("DISPLAY");
        throw KeyHookError(std::string("no X display for the Alt+Tab grab (DISPLAY=") + (display ? display : "") + ")");
    }
    if (window != 0) {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c.x, xcb_get_geometry(c.x, window), nullptr);
        if (geometry == nullptr) {
            throw KeyHookError("no window " + std::to_string(window) + " on the X display for the Alt+Tab grab");
        }
        // A display can have several screens, each with its own root window; the key has to be
        // grabbed on the one that shows the given window.
        c.root = geometry->root;
        free(geometry);
    } else {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c.x));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        c.root = screens.data->root;
    }
    // A grab matches the exact modifier state. With Alt as Mod1 (8), Lock 2 and Mod2 16, the four
    // grabs are for 8, 10, 24 and 26.
    for (const uint16_t locks : kLockVariants) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(c.x, 1, c.root, XCB_MOD_MASK_1 | locks, c.tab,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(c.x, cookie)) {
            const int code = error->error_code;
            free(error);
            throw KeyHookError("Alt+Tab is held by another program (X error " + std::to_string(code) + ")");
        }
    }
    if (pipe2(c.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw KeyHookError("no pipe for the Alt+Tab grab's thread (errno " + std::to_string(errno) + ")");
    }
    // Comes last because run() uses the connection and the pipe.
    resume();
}

// The thread has to end before the members go, as it works with connection_ and report_.
AltTabGrab::~AltTabGrab() { stopAndJoin(); }

// The byte's value does not matter: it makes the pipe readable, which ends a poll that has no
// timeout.
void AltTabGrab::onStop() {
    const char byte = 0;
    if (write(connection_->wake[1], &byte, 1) != 1) {
        Log::write("Alt+Tab grab: cannot wake its thread (errno %d)", errno);
    }
}

void AltTabGrab::run() {
    Connection& c = *connection_;
    while (!isStopping()) {
        // Events xcb has read already wait in its queue, not on the socket: take them first.
        while (xcb_generic_event_t* event = xcb_poll_for_event(c.x)) {
            // The top bit marks events sent by another client; without the mask such a key press
            // would read as 0x82 instead of 2.
            const uint8_t type = event->response_type & 0x7F;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                handle(type, reinterpret_cast<xcb_key_press_event_t*>(event)->detail);
            }
            free(event);
        }
        // xcb_poll_for_event returns null for an empty queue and for a broken connection alike, so
        // the two are told apart here.
        if (xcb_connection_has_error(c.x) != 0) {
            Log::write("Alt+Tab grab: the X display closed the connection");
            return;
        }
        // Which descriptor woke the poll is not looked at: the next turn checks both the stop
        // request and the event queue.
        pollfd waits[] = {{xcb_get_file_descriptor(c.x), POLLIN, 0}, {c.wake[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) {
            Log::write("Alt+Tab grab: poll failed (errno %d)", errno);
            return;
        }
    }
}

// Alt held, Tab pressed, released and pressed again, then both let go with Tab first reports
// kPressed, kTabReleased, kTabAgain, kTabReleased and kAltReleased. Other keys pressed during the
// switch are dropped without a report.
void AltTabGrab::handle(uint8_t type, uint8_t keycode) {
    Connection& c = *connection_;
    if (type == XCB_KEY_PRESS && keycode == c.tab) {
        if (switching_) {
            report_(alt_tab::kTabAgain);
            return;
        }
        // The key grab ends with the Tab key; the keyboard grab keeps Alt's release and the next Tabs with us.
        xcb_grab_keyboard_reply_t* grab = xcb_grab_keyboard_reply(
            c.x, xcb_grab_keyboard(c.x, 1, c.root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        if (grab == nullptr || grab->status != XCB_GRAB_STATUS_SUCCESS) {
            Log::write("Alt+Tab grab: the keyboard could not be held (status %d)", grab ? grab->status : -1);
        }
        free(grab);
        switching_ = true;
        report_(alt_tab::kPressed);
    } else if (type == XCB_KEY_RELEASE && switching_) {
        if (keycode == c.tab) {
            report_(alt_tab::kTabReleased);
        } else if (keycode == c.leftAlt || keycode == c.rightAlt) {
            // The keyboard is given back before the report, so the local desktop does not have to
            // wait for the callback.
            xcb_ungrab_keyboard(c.x, XCB_CURRENT_TIME);
            xcb_flush(c.x);
            switching_ = false;
            report_(alt_tab::kAltReleased);
        }
    }
}

}  // namespace rurovaz::platform
