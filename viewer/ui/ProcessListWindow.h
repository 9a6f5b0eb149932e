#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>

#include "common/core/HandlerGuard.h"
#include "viewer/features/RemoteProcessList.h"

class QPushButton;
class QTreeWidget;

namespace rurovaz::viewer {

// Dialog 147, "원격지 프로세스": the remote PC's processes in one column with a refresh and an end-process button.
// Modeless, owned by the view window.
class ProcessListDialog : public QDialog {
    Q_OBJECT
public:
    // `guard`: a failure of a call into the session is logged and ends the session.
    ProcessListDialog(QWidget* owner, RemoteProcessList& list, HandlerGuard& guard);

    void fill(const std::vector<std::string>& names);
    void setButtonsEnabled(bool enabled);

    QTreeWidget* rows() const { return rows_; }
    QPushButton* refreshButton() const { return refresh_; }
    QPushButton* endButton() const { return end_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void endSelected();

    RemoteProcessList& list_;
    HandlerGuard& guard_;
    QTreeWidget* rows_;
    QPushButton* refresh_;
    QPushButton* end_;
};

// The window side of the process list: makes, fills and destroys the dialog as the list asks.
class ProcessListWindow final : public ProcessListDisplay {
public:
    // `endSession`: what ends the session when a call into it from the dialog fails.
    ProcessListWindow(QWidget* owner, std::function<void()> endSession)
        : owner_(owner), guard_(std::move(endSession)) {}
    // Before the first list arrives.
    void connect(RemoteProcessList& list) { list_ = &list; }

    void create(const std::vector<std::string>& names) override;
    void refill(const std::vector<std::string>& names) override;
    void disableButtons() override;
    void bringToFront() override;
    void destroy() override;

    ProcessListDialog* dialog() const { return dialog_; }

private:
    QWidget* owner_;
    RemoteProcessList* list_ = nullptr;
    HandlerGuard guard_;
    QPointer<ProcessListDialog> dialog_;
};

}  // namespace rurovaz::viewer
