/*
 * Shows process names and turns its two buttons into event numbers for the launcher; it neither
 * lists nor ends processes itself. A posted event disables both buttons, and showList() brings the
 * answer and enables them again. The event carries only a number, so forceEnd() leaves the chosen
 * name in pendingKill_ until the next showList() reports and clears it.
 */
#include "launcher/ui/ProcessListWindow.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/core/StringStorage.h"
#include "launcher/ui/LauncherTexts.h"

namespace rurovaz::launcher {
namespace {

constexpr int kColumnMargin = 6;

}  // namespace

ProcessListWindow::ProcessListWindow(const QPixmap& icon, MessageBoxes& boxes, std::function<void(int)> postEvent)
    : QDialog(nullptr), boxes_(boxes), postEvent_(std::move(postEvent)) {
    setWindowTitle(text::kProcessListTitle);
    setWindowIcon(QIcon(icon));
    // Closing this window must not end the application, even when no other window is visible.
    setAttribute(Qt::WA_QuitOnClose, false);

    list_ = new QTreeWidget(this);
    list_->setColumnCount(1);
    list_->setHeaderLabels({text::kProcessColumn});
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setUniformRowHeights(true);

    refresh_ = new QPushButton(text::kRefreshButton, this);
    forceEnd_ = new QPushButton(text::kForceEndButton, this);
    connect(refresh_, &QPushButton::clicked, this, &ProcessListWindow::refresh);
    connect(forceEnd_, &QPushButton::clicked, this, &ProcessListWindow::forceEnd);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(refresh_);
    buttons->addWidget(forceEnd_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    resize(320, 400);
}

void ProcessListWindow::showList(const std::vector<std::string>& names) {
    list_->clear();
    for (const std::string& name : names) {
        list_->addTopLevelItem(new QTreeWidgetItem(QStringList{QString::fromStdString(name)}));
    }
    if (!pendingKill_.empty()) {
        const std::string done = StringStorage::format(text::kForceEndDone, pendingKill_.c_str()).str();
        // Cleared before inform(), which may run an event loop of its own: a list arriving while
        // that box is open would otherwise report the same name again.
        pendingKill_.clear();
        boxes_.inform(text::kProcessCaption, done, MessageBoxes::Icon::Information);
    }
    setButtonsEnabled(true);
}

std::vector<std::string> ProcessListWindow::rows() const {
    std::vector<std::string> names;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        names.push_back(list_->topLevelItem(i)->text(0).toStdString());
    }
    return names;
}

void ProcessListWindow::refresh() {
    postEvent_(kRefreshEvent);
    setButtonsEnabled(false);
}

void ProcessListWindow::forceEnd() {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    // With no row selected nothing is asked or posted, and the buttons stay enabled.
    if (selected.isEmpty()) {
        return;
    }
    // Copied out of the row before the question, since a list arriving while the box is open
    // deletes the items.
    const std::string name = selected.front()->text(0).toStdString();
    const std::string question = StringStorage::format(text::kForceEndQuestion, name.c_str()).str();
    if (!boxes_.askYesNo(text::kProcessCaption, question, MessageBoxes::Icon::Information)) {
        return;
    }
    // Set before the event goes out, so that its handler can already read pendingKill().
    pendingKill_ = name;
    postEvent_(kKillEvent);
    setButtonsEnabled(false);
}

void ProcessListWindow::setButtonsEnabled(bool enabled) {
    refresh_->setEnabled(enabled);
    forceEnd_->setEnabled(enabled);
}

void ProcessListWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // As wide as the list less a vertical scroll bar and a small margin.
    const int scrollBar = list_->verticalScrollBar()->sizeHint().width();
    // A list 300 wide with a scroll bar of 16 gives a column of 300 - 16 - 6 = 278; a list
    // narrower than the two deductions gives 0, not a negative width.
    list_->setColumnWidth(0, std::max(0, list_->width() - scrollBar - kColumnMargin));
}

}  // namespace rurovaz::launcher
