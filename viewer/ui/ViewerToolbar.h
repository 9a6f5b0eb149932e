#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "viewer/ui/ToolbarArt.h"

namespace rurovaz::viewer {

// The session toolbar ("REMOTE_MENU_BAR", 677 x 43): a top-level tool window of its own, drawn from the viewer's
// pictures with a tooltip on each button, kept at the top centre of its frame's client area. It only reports what
// the operator chose; the frame's command dispatcher acts on it and tells the toolbar the states it shows.
class ViewerToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kClassName = "REMOTE_MENU_BAR";
    static constexpr int kWidth = 677;
    static constexpr int kHeight = 43;
    static constexpr int kCollapseShift = 28;  // collapsing or expanding moves the shape by this much

    enum class Button {
        ScreenMenu,    // pop-up 0, tooltip 266
        WindowMenu,    // pop-up 1, 267
        Extras,        // pop-up 2, 268
        Control,       // 40033, 269
        FileTransfer,  // 40034, 270
        Drawing,       // 40010, 271
        RemoteSound,   // 40035, 272: the on or the off picture of the pair
        FullScreen,    // 40029: the enter or the leave picture of the pair
        Minimise,
        Disconnect,     // 273
        CollapseExpand  // the collapse or the expand picture of the pair
    };

    explicit ViewerToolbar(QWidget* frame);

    // Places the toolbar again at the top centre of the frame's client area, shown while the frame is shown and
    // not minimised. The toolbar watches the frame's moves, resizes and changes of state itself; the frame may
    // also call it.
    void followFrame();

    void setViewOnly(bool viewOnly);
    // Extension messages 33, 34 and 68: while held, the operator's clicks on the control button are ignored.
    void setControlHeldByAgent(bool held);
    bool controlHeldByAgent() const { return controlHeld_; }
    void setRemoteSoundOn(bool on);
    void setFullScreen(bool fullScreen);
    // Greyed while a file transfer cannot be started; 40034 does nothing then.
    void setFileTransferEnabled(bool enabled);
    bool fileTransferEnabled() const { return fileTransferEnabled_; }
    bool collapsed() const { return collapsed_; }

    // 40052: acts as a click on the control button.
    void clickControl();
    // The centre of a button in the toolbar's own coordinates, for tests and for placing pop-ups.
    QPoint buttonCentre(Button button) const;

signals:
    // 40033, 40034, 40010, 40035 or 40029.
    void commandRequested(uint32_t command);
    // One of the first three pop-ups of the session menu (0, 1, 2), to open at `globalPos`.
    void popupRequested(int index, QPoint globalPos);
    void minimiseRequested();
    void disconnectRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Look { Normal, Hover, Pressed, Disabled };

    QRect placeOf(Button button) const;
    std::optional<Button> buttonAt(QPoint point) const;
    bool clickable(Button button) const;
    const ToolbarArt::Looks& looksOf(Button button) const;
    Look lookOf(Button button) const;
    QString toolTipOf(Button button) const;
    void activate(Button button);
    void setCollapsed(bool collapsed);
    void applyShape();
    // Takes a state the dispatcher reports and paints the buttons again.
    void showState(bool& state, bool value);

    QWidget* frame_;
    const ToolbarArt art_;
    std::optional<Button> hovered_;
    std::optional<Button> pressed_;
    bool viewOnly_ = false;
    bool controlHeld_ = false;
    bool remoteSoundOn_ = false;
    bool fullScreen_ = false;
    bool fileTransferEnabled_ = true;
    bool collapsed_ = false;
};

}  // namespace rurovaz::viewer
