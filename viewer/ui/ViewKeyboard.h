#pragma once

#include <QObject>
#include <QWidget>
#include <memory>

#include "common/core/HandlerGuard.h"
#include "platform/keyboard/KeyCharacters.h"
#include "platform/keyboard/NativeKeys.h"
#include "platform/keyboard/XkbKeyCharacters.h"
#include "platform/keyboard/XkbLayout.h"
#include "viewer/core/RfbKeySym.h"
#include "viewer/core/RfbSession.h"

class QKeyEvent;

namespace rurovaz::viewer {

// The operator's keyboard on the session's view: the view's key events become key messages for the key-symbol
// translator, whose symbols the session sends as KeyEvents. It watches the view and the frame through event
// filters: the view takes the focus and keeps its input method off; the view losing the focus sends Tab and
// Alt_L up, the frame losing it releases every modifier, the frame getting it passes it to the view.
// In view-only state no key reaches the agent. A failed send (the agent gone) ends the session through `guard`.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keyEvent(const QKeyEvent& event, bool down);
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
};

}  // namespace rurovaz::viewer
