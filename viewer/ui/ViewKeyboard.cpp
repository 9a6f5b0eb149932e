/*
 * Filters the events of the view and its frame to carry the keyboard to the agent. A key event
 * becomes one or more Windows keys, and each is either claimed by a hot key or handed to
 * translator_. Losing the focus or the active window sends releases for keys whose own releases
 * would go elsewhere. heldModifiers_ and takenKeys_ carry the hot-key state from one key event to
 * the next.
 */
#include "viewer/ui/ViewKeyboard.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <algorithm>

#include "common/core/Log.h"
#include "platform/keyboard/KeyboardError.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/keyboard/XLocalKeyboard.h"
#include "viewer/core/KeySymTables.h"

namespace rurovaz::viewer {
namespace {

constexpr const char* kFallbackLayout = "us";

void inputMethodOff(QWidget& view) {
    // Turning the attribute off keeps later keys from being composed; the reset drops a
    // composition already begun.
    view.setAttribute(Qt::WA_InputMethodEnabled, false);
    QGuiApplication::inputMethod()->reset();
}

}  // namespace

ViewKeyboard::Platform ViewKeyboard::localPlatform() {
    Platform result;
    try {
        result.layout = platform::XkbLayout::fromServer();
        result.local = std::make_unique<platform::XLocalKeyboard>();
    } catch (const platform::KeyboardError& e) {
        Log::write("keyboard: %s; keys are read as on a \"%s\" layout", e.what(), kFallbackLayout);
        // Layout and local keyboard are replaced together, even if only the second failed, so the
        // pair always matches.
        result.layout = platform::XkbLayout::fromNames(kFallbackLayout);
        result.local = std::make_unique<platform::DetachedLocalKeyboard>();
    }
    return result;
}

// Members are initialised in the order the class declares them, not in this list's order:
// platform_ has to come before characters_ and nativeKeys_, and all that translator_ is given
// before translator_.
ViewKeyboard::ViewKeyboard(RfbSession& session, Platform platform, QWidget& view, QWidget& frame, HandlerGuard& guard)
    : session_(session),
      platform_(std::move(platform)),
      characters_(*platform_.layout),
      nativeKeys_(*platform_.layout),
      view_(view),
      frame_(frame),
      guard_(guard),
      translator_(session, RfbKeySym::Services{characters_, *platform_.local, [this] { inputMethodOff(view_); }}) {
    view_.setFocusPolicy(Qt::StrongFocus);
    inputMethodOff(view_);
    view_.installEventFilter(this);
    frame_.installEventFilter(this);
}

// Both widgets must still exist here, so this object has to go before them.
ViewKeyboard::~ViewKeyboard() {
    view_.removeEventFilter(this);
    frame_.removeEventFilter(this);
}

bool ViewKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &view_) {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                keyEvent(static_cast<const QKeyEvent&>(*event), event->type() == QEvent::KeyPress);
                return true;  // Tab included: it belongs to the remote desktop, not to the focus chain
            case QEvent::FocusIn:
                inputMethodOff(view_);
                break;
            case QEvent::FocusOut:
                if (toWindowWithoutKeyboard()) {
                    break;
                }
                // After Alt+Tab the releases of both keys may go to another window, which would
                // leave them down at the agent. They are sent without checking whether the keys
                // were held.
                toAgent("view focus out", [this] {
                    translator_.sendKeySym(keysym::kTab, false);
                    translator_.sendKeySym(keysym::kAltL, false);
                });
                break;
            default:
                break;
        }
    } else if (watched == &frame_) {
        switch (event->type()) {
            case QEvent::WindowDeactivate:
                if (!toWindowWithoutKeyboard()) {
                    // Keys let go of elsewhere never come back here as releases.
                    heldModifiers_.clear();
                    // A code left here would have its next release swallowed although its press
                    // had gone to the agent, leaving that key down there.
                    takenKeys_.clear();
                    toAgent("frame focus out", [this] { translator_.releaseModifiers(); });
                }
                break;
            case QEvent::WindowActivate:
                view_.setFocus(Qt::ActiveWindowFocusReason);
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// With no active window of this program the answer is false, so switching to another program does
// release the keys.
bool ViewKeyboard::toWindowWithoutKeyboard() {
    const QWidget* active = QApplication::activeWindow();
    return active != nullptr && active->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

void ViewKeyboard::keyEvent(const QKeyEvent& event, bool down) {
    const std::vector<platform::WindowsKey> keys =
        nativeKeys_.windowsKeys(event.nativeScanCode(), event.nativeVirtualKey());
    // AltGr comes as left Ctrl and right Alt from one key: held, it makes characters, not Ctrl+Alt hot keys.
    const bool altGr = keys.size() > 1;
    // AltGr's two keys skip takenAsHotKey and so never enter heldModifiers_: a letter typed with
    // AltGr is looked up with Ctrl and Alt both up. A key with no Windows equivalent gives an
    // empty list and sends nothing.
    for (const platform::WindowsKey& key : keys) {
        if (!altGr && takenAsHotKey(key, down)) {
            continue;
        }
        toAgent("key event", [&] { translator_.processKeyMessage(KeyMessage::make(key.virtualKey, key.scan, down)); });
    }
}

bool ViewKeyboard::takenAsHotKey(const platform::WindowsKey& key, bool down) {
    namespace vk = platform::vk;
    const uint8_t code = key.virtualKey;
    if (code == vk::kControl || code == vk::kMenu || code == vk::kShift) {
        // The scan code tells apart two keys of one kind: with both Shift keys down, letting go of
        // one still leaves Shift held.
        const std::pair<uint8_t, uint8_t> side{code, key.scan.code};
        if (down) {
            heldModifiers_.insert(side);
        } else {
            heldModifiers_.erase(side);
        }
        return false;
    }
    if (!down) {
        // A release is withheld exactly when its press was taken, whatever modifiers are held by
        // now. If Ctrl is let go before the letter of a Ctrl hot key, the letter's release still
        // stays here.
        return takenKeys_.erase(code) > 0;
    }
    auto held = [this](uint8_t modifier) {
        return std::any_of(heldModifiers_.begin(), heldModifiers_.end(),
                           [modifier](const auto& side) { return side.first == modifier; });
    };
    if (hotKeys_ && hotKeys_(code, HotKeyModifiers{held(vk::kControl), held(vk::kMenu), held(vk::kShift)})) {
        takenKeys_.insert(code);
        return true;
    }
    return false;
}

}  // namespace rurovaz::viewer
