#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>

#include "common/core/HandlerGuard.h"
#include "platform/keyboard/KeyCharacters.h"
#include "platform/keyboard/NativeKeys.h"
#include "platform/keyboard/XkbKeyCharacters.h"
#include "platform/keyboard/XkbLayout.h"
#include "viewer/core/RfbKeySym.h"
#include "viewer/core/RfbSession.h"
#include "viewer/features/HotKeys.h"

class QKeyEvent;

namespace rurovaz::viewer {

// The operator's keyboard on the session's view: the view's key events become key messages for the key-symbol
// translator, whose symbols the session sends as KeyEvents. It watches the view and the frame through event
// filters: the view takes the focus and keeps its input method off; the view losing the focus sends Tab and
// Alt_L up, the frame losing it releases every modifier, the frame getting it passes it to the view.
// In view-only state no key reaches the agent. A failed send (the agent gone) ends the session through `guard`.
// A key the hot-key handler takes never reaches the agent, and neither does its release.
class ViewKeyboard : public QObject {
    Q_OBJECT
public:
    // The layout and the keyboard of the operator's own X display; without one, a US layout and a keyboard
    // with its locks off (logged).
    struct Platform {
        std::unique_ptr<platform::XkbLayout> layout;
        std::unique_ptr<platform::LocalKeyboard> local;
    };
    static Platform localPlatform();

    ViewKeyboard(RfbSession& session, Platform platform, QWidget& view, QWidget& frame, HandlerGuard& guard);
    ~ViewKeyboard() override;

    RfbKeySym& translator() { return translator_; }

    // Asked for every key that goes down, in view-only state too, with the modifiers held on this keyboard;
    // true takes the key.
    using HotKeyHandler = std::function<bool(uint8_t virtualKey, HotKeyModifiers held)>;
    void setHotKeyHandler(HotKeyHandler handler) { hotKeys_ = std::move(handler); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keyEvent(const QKeyEvent& event, bool down);
    // The activation went to a window that never takes the keyboard (the toolbar, where a platform activates it
    // all the same): the keys stay held.
    static bool toWindowWithoutKeyboard();
    // Notes the modifiers; true when the key (or its release) is a hot key's.
    bool takenAsHotKey(const platform::WindowsKey& key, bool down);
    // Runs the work unless view-only, through the guard.
    template <typename Work>
    void toAgent(const char* what, Work&& work) {
        if (!viewOnly()) {
            guard_.run(what, std::forward<Work>(work));
        }
    }
    bool viewOnly() const { return session_.state().viewOnly; }

    RfbSession& session_;
    Platform platform_;
    platform::XkbKeyCharacters characters_;
    platform::NativeKeys nativeKeys_;
    QWidget& view_;
    QWidget& frame_;
    HandlerGuard& guard_;
    RfbKeySym translator_;
    HotKeyHandler hotKeys_;
    std::set<std::pair<uint8_t, uint8_t>> heldModifiers_;  // virtual key and scan code
    std::set<uint8_t> takenKeys_;                          // hot keys down, by virtual key
};

}  // namespace rurovaz::viewer
