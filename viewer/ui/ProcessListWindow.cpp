/*
 * Shows the remote process names in a dialog and carries the operator's actions back to the
 * process list. The list drives the window through create, refill, disableButtons and destroy,
 * while the dialog's buttons and closing call into the list through the guard. Closing the dialog
 * only reports to the list; the dialog stays until destroy is called. connect must come before
 * create, which otherwise logs and shows nothing.
 */
#include "viewer/ui/ProcessListWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/core/Log.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {

ProcessListDialog::ProcessListDialog(QWidget* owner, RemoteProcessList& list, HandlerGuard& guard)
    : QDialog(owner), list_(list), guard_(guard), rows_(new QTreeWidget(this)) {
    setWindowTitle(QString::fromUtf8(text::k252RemoteProcesses));
    rows_->setColumnCount(1);
    rows_->setHeaderLabels({QString::fromUtf8(text::k253ProcessName)});
    rows_->setRootIsDecorated(false);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    rows_->setSelectionMode(QAbstractItemView::SingleSelection);
    rows_->setAllColumnsShowFocus(true);
    // A bar that is always there keeps the column width set in eventFilter right for short and
    // long lists alike.
    rows_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Stretching would override the width that eventFilter sets.
    rows_->header()->setStretchLastSection(false);
    // The layout sizes the list, so its width is known only from its own resize events.
    rows_->installEventFilter(this);
    refresh_ = new QPushButton(QString::fromUtf8("새로고침(&R)"), this);
    end_ = new QPushButton(QString::fromUtf8("강제종료(&E)"), this);
    // Buttons in a dialog are auto-default in Qt, so Enter pressed in the list could otherwise set
    // off a refresh or end a process.
    refresh_->setAutoDefault(false);
    end_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(refresh_);
    buttons->addWidget(end_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rows_);
    layout->addLayout(buttons);
    QObject::connect(refresh_, &QPushButton::clicked, this,
                     [this] { guard_.run("process list refresh", [this] { list_.refresh(); }); });
    QObject::connect(end_, &QPushButton::clicked, this,
                     [this] { guard_.run("process end", [this] { endSelected(); }); });
    resize(300, 400);
}

void ProcessListDialog::fill(const std::vector<std::string>& names) {
    // Deletes the old items and the selection with them, so a choice does not survive a refill.
    rows_->clear();
    for (const std::string& name : names) {
        rows_->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromStdString(name)}));
    }
}

void ProcessListDialog::setButtonsEnabled(bool enabled) {
    refresh_->setEnabled(enabled);
    end_->setEnabled(enabled);
}

bool ProcessListDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == rows_ && event->type() == QEvent::Resize) {
        // The one column spans the list, less a vertical scroll bar and 4 pixels.
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        // A list 280 wide with a 16 pixel bar gets a 260 pixel column; a very narrow list gets 0,
        // not a negative width.
        rows_->setColumnWidth(0, std::max(rows_->width() - bar - 4, 0));
    }
    return QDialog::eventFilter(watched, event);
}

void ProcessListDialog::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps Qt from closing the dialog; the request takes the same way as
    // Escape, through reject.
    event->ignore();
    reject();
}

// Does not call QDialog::reject, so the dialog stays visible until the list has it destroyed.
void ProcessListDialog::reject() {
    guard_.run("process list close", [this] { list_.closed(); });
}

void ProcessListDialog::endSelected() {
    const QTreeWidgetItem* selected = rows_->currentItem();
    if (selected == nullptr) {
        return;
    }
    // Only the name is handed over, so two rows with the same name lead to the same request.
    list_.endProcess(selected->text(0).toStdString());
}

void ProcessListWindow::create(const std::vector<std::string>& names) {
    if (list_ == nullptr) {
        Log::write("process list window asked for before it was connected");
        return;
    }
    dialog_ = new ProcessListDialog(owner_, *list_, guard_);
    dialog_->fill(names);
    dialog_->show();
    bringToFront();
}

void ProcessListWindow::refill(const std::vector<std::string>& names) {
    // The pointer turns null by itself if the dialog is deleted along with its owner.
    if (dialog_) {
        dialog_->fill(names);
        // Undoes disableButtons once a new list has arrived.
        dialog_->setButtonsEnabled(true);
    }
}

void ProcessListWindow::disableButtons() {
    if (dialog_) {
        dialog_->setButtonsEnabled(false);
    }
}

void ProcessListWindow::bringToFront() {
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        dialog_->refreshButton()->setFocus();
    }
}

void ProcessListWindow::destroy() {
    if (dialog_) {
        dialog_->hide();
        // Deletion waits for the event loop, so a destroy reached from one of the dialog's own
        // handlers does not delete it under that handler. Clearing the pointer makes later calls
        // do nothing at once.
        dialog_->deleteLater();
        dialog_.clear();
    }
}

}  // namespace rurovaz::viewer
