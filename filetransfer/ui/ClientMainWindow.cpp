/*
 * Runs the file manager window: user commands become requests to the peer link, and the engine's
 * answers come back as window messages that refill the panes or the progress display. Commands
 * that wait for the engine lock both panes, and the handler of the answer unlocks them. The engine
 * enters through post() and send(), which bring its messages to the window's thread and hand over
 * waiting progress records first, so their order is kept. The link is opened at the end of the
 * constructor, while the local tree is filled at the first show.
 */
#include "filetransfer/ui/ClientMainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemDelegate>
#include <QLocale>
#include <QMimeData>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>

#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "filetransfer/engine/ListingTexts.h"
#include "filetransfer/engine/PeerPaths.h"
#include "filetransfer/engine/TextList.h"
#include "filetransfer/engine/WindowMessages.h"
#include "filetransfer/engine/Wire.h"
#include "filetransfer/ui/MenuLanguage.h"
#include "filetransfer/ui/SkinManager.h"
#include "platform/files/Drives.h"
#include "platform/files/FileSystem.h"
#include "platform/system/Folders.h"

namespace rurovaz::tobrel {

namespace fs = std::filesystem;

namespace {

// The command buttons the window binds by name (skin items, or its own plain buttons).
struct CommandButton {
    // Object name of the plain button; bindCommands() and setCommandEnabled() look up the plain
    // button and the skin's item under this same name.
    const char* name;
    const char* key;  // language key of the plain button's text
};

const CommandButton kCommandButtons[] = {
    {"btnUpload", "UI_UPLOAD"},   {"btnDownload", "UI_DOWNLOAD"},
    {"btnRefresh", "UI_REFRESH"}, {"btnMakeFolder", "UI_MAKE_FOLDER"},
    {"btnRename", "UI_RENAME"},   {"btnDelete", "UI_DELETE"},
    {"btnCancel", nullptr},       {"btnExit", nullptr},
};

const QColor kValueColour(15, 164, 204);
const QColor kMessageColour(139, 139, 139);
const QColor kCaptionColour(114, 114, 114);
const QColor kBarColour(78, 189, 227);

// The object name matters as much as the look: the layouts find labels by it, so renaming one here
// means renaming it there too.
QLabel* makeLabel(QWidget* parent, const char* name, const QColor& colour, Qt::Alignment alignment, bool bold = false) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(alignment | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QProgressBar* makeGauge(QWidget* parent, const char* name) {
    auto* gauge = new QProgressBar(parent);
    gauge->setObjectName(name);
    gauge->setTextVisible(false);
    gauge->setRange(0, 0);
    // A range of 0 to 0 makes a QProgressBar show a busy animation. A maximum of 1 with the value
    // 0 gives an idle, empty bar instead.
    gauge->setMaximum(1);
    gauge->setValue(0);
    gauge->setStyleSheet(QString("QProgressBar::chunk { background: %1; }").arg(kBarColour.name()));
    return gauge;
}

// A file whose status cannot be read counts as 0 bytes, so an append entry for it starts at 0.
int64_t localFileSize(const fs::path& path) {
    const auto status = platform::fileStatus(path);
    return status ? status->size : 0;
}

}  // namespace

// The order of the steps matters: the controls must exist before a layout places them, and the
// skin must be settled before the commands are bound to it. The link comes last because it gets
// this window as its sink, and the message handlers need the finished controls.
TfrmClientMain::TfrmClientMain(Options options, LinkOpener openLink, std::unique_ptr<WindowPrompts> prompts)
    : options_(std::move(options)), settings_(options_.dataFolder) {
    setObjectName(window_name::kFileModuleClass);
    title_ = "파일 전송 - " + options_.id;
    setWindowTitle(QString::fromStdString(title_));
    prompts_ = prompts ? std::move(prompts) : std::make_unique<BoxPrompts>(this, MenuLanguage());
    createControls();
    if (options_.skin) {
        skin_ = new TSkinManager(this);
        // A skin that does not load is dropped whole and the plain layout is used. From here on a
        // null skin_ is what tells the rest of the class that the plain layout is in place.
        if (!skin_->Load(*options_.skin, options_.codePage)) {
            delete skin_;
            skin_ = nullptr;
        }
    }
    if (skin_) {
        layOutOnSkin();
    } else {
        layOutPlain();
    }
    bindCommands();
    // Only stored here, since the tree is not built yet. openFirstGoingPath() uses the folder at
    // the first show, and listClient() then selects the files.
    if (const auto drop = settings_.takeDropFiles()) {
        firstGoingPath_ = drop->folder;
        dropFiles_ = drop->files;
    }
    applyGeometry(settings_.readGeometry());

    // On a relay connection the request for drives is repeated until the remote tree or list shows
    // something. takeRemoteDrives() ignores any further answers this brings.
    tmrConnect_.setInterval(kConnectRepeatMs);
    connect(&tmrConnect_, &QTimer::timeout, this, [this] {
        if (remote_->tree()->topLevelItemCount() > 0 || remote_->list()->topLevelItemCount() > 0) {
            tmrConnect_.stop();
        } else if (link_) {
            link_->getDrives();
        }
    });
    // A single shot from the event loop sets the focus after the handler that started the timer
    // has finished, when the controls are enabled again.
    tmrPrepareSelect_.setSingleShot(true);
    tmrPrepareSelect_.setInterval(1);
    connect(&tmrPrepareSelect_, &QTimer::timeout, this, [this] {
        // With no name stored, findChild() would match just any child widget, hence the second
        // condition.
        if (auto* control = findChild<QWidget*>(focusName_); control && !focusName_.isEmpty()) {
            control->setFocus();
        }
    });

    gaugeRefresh_.setSingleShot(true);
    gaugeRefresh_.setInterval(kGaugeRefreshMs);
    // Each tick collects the engine's records and paints the display once for all of them.
    connect(&gaugeRefresh_, &QTimer::timeout, this, [this] {
        // Restarted before the records are taken: showGaugesSoon() then finds the timer active and
        // only marks the display as pending, instead of painting once per record.
        gaugeRefresh_.start();
        const bool took = takeRecords();
        if (std::exchange(gaugesPending_, false)) {
            showGauges();
        } else if (!took) {
            // A tick without records and without a pending change ends the cycle; the next
            // progress message starts it again through showGaugesSoon().
            gaugeRefresh_.stop();
        }
    });

    // The opener may return no link, as it does when listening fails. The local pane still works
    // then, so code that uses link_ has to test it first.
    link_ = openLink(*this);
    if (options_.role == Role::Relay && link_ && link_->connected()) {
        tmrConnect_.start();
    }
}

// Ends the link in the destructor's body, while the window's members and child controls still
// exist. An exception must not leave a destructor, so a failing disconnect is only logged.
TfrmClientMain::~TfrmClientMain() {
    if (link_) {
        try {
            link_->disconnect();
        } catch (const Exception& error) {
            Log::write("TTCPClient.Destroy : %s", error.what());
        }
        link_.reset();
    }
}

QString TfrmClientMain::text(const char* key) const { return MenuLanguage().Get(key); }

// Creates the controls that both layouts share; layOutPlain() or layOutOnSkin() places them
// afterwards. Controls without a member of their own, such as the captions and the command
// buttons, are reached later through their object names.
void TfrmClientMain::createControls() {
    pnlParent_ = new QWidget(this);
    pnlParent_->setObjectName("pnlParent");
    spltCenter_ = new QSplitter(Qt::Horizontal, pnlParent_);
    spltCenter_->setObjectName("spltCenter");
    pnlLeft_ = new QWidget(spltCenter_);
    pnlLeft_->setObjectName("pnlLeft");
    pnlRight_ = new QWidget(spltCenter_);
    pnlRight_->setObjectName("pnlRight");
    client_ = new FilePane(FilePane::Client, pnlLeft_, icons_);
    remote_ = new FilePane(FilePane::Remote, pnlRight_, icons_);
    for (auto [panel, pane] : {std::pair{pnlLeft_, client_}, std::pair{pnlRight_, remote_}}) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* pathRow = new QHBoxLayout;
        pathRow->addWidget(pane->pathBox(), 1);
        pathRow->addWidget(pane->parentButton());
        layout->addLayout(pathRow);
        layout->addWidget(pane->splitter(), 1);
    }
    spltCenter_->setSizes({350, 350});
    auto* parentLayout = new QVBoxLayout(pnlParent_);
    parentLayout->setContentsMargins(0, 0, 0, 0);
    parentLayout->addWidget(spltCenter_);

    commandBar_ = new QWidget(this);
    commandBar_->setObjectName("pnlCommands");
    auto* bar = new QHBoxLayout(commandBar_);
    bar->setContentsMargins(0, 0, 0, 0);
    for (const CommandButton& command : kCommandButtons) {
        auto* button = new QPushButton(commandBar_);
        button->setObjectName(command.name);
        // A command without a language key shows its object name without the first three letters,
        // so btnCancel reads "Cancel".
        button->setText(command.key ? text(command.key) : QString(command.name).mid(3));
        bar->addWidget(button);
    }
    bar->addStretch();

    gProgressNow_ = makeGauge(this, "gProgressNow");
    gProgressTotal_ = makeGauge(this, "gProgressTotal");
    lblFileName_ = makeLabel(this, "lblFileName", kValueColour, Qt::AlignLeft);
    lblFileCount_ = makeLabel(this, "lblFileCount", kValueColour, Qt::AlignHCenter);
    lblSpeed_ = makeLabel(this, "lblSpeed", kValueColour, Qt::AlignRight);
    lblSize_ = makeLabel(this, "lblSize", kValueColour, Qt::AlignHCenter);
    lblMessage_ = makeLabel(this, "lblMessage", kMessageColour, Qt::AlignLeft);
    makeLabel(this, "lblSizeLabel", kCaptionColour, Qt::AlignLeft, true)->setText(text("UI_SIZE") + " :");
    makeLabel(this, "ctrlLblFileNameLabel", kCaptionColour, Qt::AlignLeft, true)->setText(text("UI_FILENAME"));
    makeLabel(this, "ctrlLblFileCountLabel", kCaptionColour, Qt::AlignLeft, true)
        ->setText(text("UI_FILE_COUNT") + " :");
    makeLabel(this, "ctrlLblProgressNowLabel", kCaptionColour, Qt::AlignLeft, true)
        ->setText(text("UI_PROGRESS_NOW") + " : ");
    makeLabel(this, "ctrlLblProgressTotal", kCaptionColour, Qt::AlignLeft, true)
        ->setText(text("UI_PROGRESS_TOTAL") + " : ");
    makeLabel(this, "ctrlLblSpeedLabel", kCaptionColour, Qt::AlignLeft, true)->setText(text("UI_SPEED"));

    popupMenu_ = new QMenu(this);
    popupMenu_->setObjectName("PopupMenu");
    // Each action gets an object name because the context menu handler in bindPaneSignals() looks
    // up popUpload and popDownload by it to enable or disable them.
    auto addPopup = [&](const char* name, const char* key, void (TfrmClientMain::*command)()) {
        QAction* action = popupMenu_->addAction(text(key), this, command);
        action->setObjectName(name);
    };
    addPopup("popRefresh", "UI_REFRESH", &TfrmClientMain::refresh);
    addPopup("popFolderMake", "UI_MAKE_FOLDER", &TfrmClientMain::makeFolder);
    addPopup("popRename", "UI_RENAME", &TfrmClientMain::renameSelected);
    popupMenu_->addSeparator();
    addPopup("popDelete", "UI_DELETE", &TfrmClientMain::deleteSelected);
    popupMenu_->addSeparator();
    addPopup("popUpload", "UI_UPLOAD", &TfrmClientMain::upload);
    addPopup("popDownload", "UI_DOWNLOAD", &TfrmClientMain::download);
}

void TfrmClientMain::layOutPlain() {
    resize(760, 560);
    auto* layout = new QVBoxLayout(this);
    // The stored size wins over what the controls would like.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(commandBar_);
    layout->addWidget(pnlParent_, 1);
    // The grid has six columns. The two bars span columns 1 to 3, beneath the file name and the
    // file count, and the message takes columns 4 and 5 of the last row.
    auto* display = new QGridLayout;
    auto label = [this](const char* name) { return findChild<QLabel*>(name); };
    display->addWidget(label("ctrlLblFileNameLabel"), 0, 0);
    display->addWidget(lblFileName_, 0, 1);
    display->addWidget(label("ctrlLblFileCountLabel"), 0, 2);
    display->addWidget(lblFileCount_, 0, 3);
    display->addWidget(label("ctrlLblSpeedLabel"), 0, 4);
    display->addWidget(lblSpeed_, 0, 5);
    display->addWidget(label("ctrlLblProgressNowLabel"), 1, 0);
    display->addWidget(gProgressNow_, 1, 1, 1, 3);
    display->addWidget(label("lblSizeLabel"), 1, 4);
    display->addWidget(lblSize_, 1, 5);
    display->addWidget(label("ctrlLblProgressTotal"), 2, 0);
    display->addWidget(gProgressTotal_, 2, 1, 1, 3);
    display->addWidget(lblMessage_, 2, 4, 1, 2);
    display->setColumnStretch(1, 1);
    display->setColumnStretch(3, 1);
    layout->addLayout(display);
}

void TfrmClientMain::layOutOnSkin() {
    // The skin's buttons take the place of the plain ones.
    commandBar_->hide();
    skin_->SetControlBounds(pnlParent_, "ctrlCenter");
    // Each pair names the window's own control and then the skin item whose bounds it takes. The
    // second name is looked up as spelled here, so its spelling must stay in step with the skin's
    // items.
    const std::pair<const char*, const char*> placed[] = {
        {"gProgressNow", "ctrlProgressNow"},
        {"gProgressTotal", "ctrlProgressTotal"},
        {"lblFileName", "ctrlFileName"},
        {"lblSpeed", "ctrlSpeed"},
        {"lblFileCount", "ctrlFileCount"},
        {"lblMessage", "ctrlStatusText"},
        {"lblSize", "ctrlSize"},
        {"ctrlLblFileNameLabel", "ctrllblFileName"},
        {"ctrlLblFileCountLabel", "ctrllblFileCount"},
        {"ctrlLblSpeedLabel", "ctrllbTransferlSpeed"},
        {"ctrlLblProgressTotal", "ctrlProgressTotalText"},
        {"ctrlLblProgressNowLabel", "ctrlProgressNowText"},
        {"lblSizeLabel", "ctrllblSize"},
    };
    for (const auto& [control, item] : placed) {
        if (auto* widget = findChild<QWidget*>(control)) {
            skin_->SetControlBounds(widget, item);
            widget->raise();
        }
    }
    // The skin has its own parent buttons and path boxes.
    for (FilePane* pane : {client_, remote_}) {
        pane->parentButton()->hide();
        // Giving a widget a new parent hides it, which is why show() has to follow.
        pane->pathBox()->setParent(this);
        pane->pathBox()->show();
        skin_->SetControlBounds(pane->pathBox(), pane == client_ ? "ctrlMycomPath" : "ctrlRemotePath");
        pane->pathBox()->raise();
    }
    pnlParent_->raise();
    // Both filters lead to eventFilter(): dragging the bar moves the boundary between tree and
    // list, and a press on the corner starts resizing the window.
    if (QWidget* bar = skin_->Body("imgBtnBackground")) {
        bar->installEventFilter(this);
    }
    if (QWidget* corner = skin_->Body("pnlCorner")) {
        corner->setCursor(Qt::SizeAllCursor);
        corner->installEventFilter(this);
    }
}

void TfrmClientMain::bindCommands() {
    // One table serves both layouts. With a skin, the command is bound to the skin's item of that
    // name and also to the plain button where one exists; names without a plain button, such as
    // btnClose, work only through the skin.
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"btnUpload", [this] { upload(); }},
        {"btnDownload", [this] { download(); }},
        // The skin's arrows between the two computers.
        {"btnTransferClientToRemote", [this] { upload(); }},
        {"btnTransferRemoteToClient", [this] { download(); }},
        {"btnRefresh", [this] { refresh(); }},
        {"btnMakeFolder", [this] { makeFolder(); }},
        {"btnRename", [this] { renameSelected(); }},
        {"btnDelete", [this] { deleteSelected(); }},
        {"btnCancel", [this] { cancelTransfer(); }},
        {"btnExit",
         [this] {
             // Asks the link to stop what is running before the window closes; close() then leads
             // to closeEvent(), which saves the settings and disconnects.
             cancelTransfer();
             close();
         }},
        {"btnClose",
         [this] {
             cancelTransfer();
             close();
         }},
        {"btnMycomParent", [this] { goToParent(FilePane::Client); }},
        {"btnRemoteParent", [this] { goToParent(FilePane::Remote); }},
    };
    for (const auto& [name, command] : commands) {
        if (skin_) {
            skin_->BindClick(name, command);
        }
        if (auto* button = findChild<QPushButton*>(name)) {
            connect(button, &QPushButton::clicked, this, command);
        }
    }
    bindPaneSignals(*client_);
    bindPaneSignals(*remote_);
    // Cancel can be used only while the panes are locked: lock() enables it and unlock() disables
    // it again.
    setCommandEnabled("btnCancel", false);
}

void TfrmClientMain::bindPaneSignals(FilePane& pane) {
    const FilePane::Side side = pane.side();
    for (QTreeWidget* control : {pane.tree(), pane.list()}) {
        // Focus events go to the tree widget itself, while drag and drop events go to its
        // viewport, so the filter has to watch both.
        control->installEventFilter(this);
        control->viewport()->installEventFilter(this);
    }
    connect(pane.tree(), &QTreeWidget::itemClicked, this, [this, side](QTreeWidgetItem* node) {
        // Clicking the node that was clicked last does not list its folder again; the refresh
        // command is there for that.
        if (node != previousNode_[side]) {
            previousNode_[side] = node;
            openNode(side, node);
        }
    });
    connect(pane.list(), &QTreeWidget::itemDoubleClicked, this,
            [this, side](QTreeWidgetItem* item) { openListItem(side, item); });
    // Remembers the list so that the focus can return to it after a listing, since a lock disables
    // the lists and a disabled control loses the focus.
    connect(pane.list(), &QTreeWidget::itemPressed, this,
            [this, &pane](QTreeWidgetItem*) { focusName_ = pane.list()->objectName(); });
    // The signal also fires when code changes an item's text, so finishEditing() has to tell a
    // user's edit from those changes by means of editing_.
    connect(pane.list(), &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 0) {
            finishEditing(item);
        }
    });
    connect(pane.list()->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        // An edit left without a change renames nothing.
        if (editing_ && editing_->item->text(0) == editing_->oldName) {
            editing_.reset();
        }
    });
    connect(pane.list(), &QWidget::customContextMenuRequested, this, [this, &pane](const QPoint& at) {
        // Must come before the menu opens: refresh, make folder, rename and delete are shared by
        // both panes and act on the active side.
        setActiveSide(pane.side());
        popupMenu_->findChild<QAction*>("popUpload")->setEnabled(pane.side() == FilePane::Client);
        popupMenu_->findChild<QAction*>("popDownload")->setEnabled(pane.side() == FilePane::Remote);
        popupMenu_->popup(pane.list()->viewport()->mapToGlobal(at));
    });
}

// ---- settings ----

void TfrmClientMain::applyGeometry(const WindowGeometry& geometry) {
    // A stored size counts only when both values are there and positive; otherwise the size set by
    // the layout stays.
    if (geometry.width && geometry.height && *geometry.width > 0 && *geometry.height > 0) {
        resize(*geometry.width, *geometry.height);
    }
    const QRect screen =
        QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect(0, 0, 1024, 768);
    // Centred unless a stored position says otherwise.
    int x = (screen.width() - width()) / 2;
    int y = (screen.height() - height()) / 2;
    if (geometry.x) {
        x = placedCoordinate(*geometry.x, screen.width());
    }
    if (geometry.y) {
        y = placedCoordinate(*geometry.y, screen.height());
    }
    move(x, y);
    client_->setColumnWidths(geometry.clientColumns);
    remote_->setColumnWidths(geometry.remoteColumns);
    if (geometry.clientPaneWidth) {
        // Before the first layout the splitter can still be narrower than the window, so the
        // larger width is used. With a total of 760 and a stored 300, the remote pane gets 460; a
        // stored width beyond the total leaves it 0.
        const int total = std::max(spltCenter_->width(), width());
        spltCenter_->setSizes({*geometry.clientPaneWidth, std::max(0, total - *geometry.clientPaneWidth)});
    }
    if (geometry.clientTreeHeight) {
        // The list's share is estimated from the window's height and is at least 1. QSplitter
        // scales the two numbers to the room it has, so their ratio is what counts.
        client_->splitter()->setSizes({*geometry.clientTreeHeight, std::max(1, height() - *geometry.clientTreeHeight)});
    }
    if (geometry.remoteTreeHeight) {
        remote_->splitter()->setSizes({*geometry.remoteTreeHeight, std::max(1, height() - *geometry.remoteTreeHeight)});
    }
}

WindowGeometry TfrmClientMain::currentGeometry() const {
    WindowGeometry geometry;
    geometry.width = width();
    geometry.height = height();
    geometry.x = x();
    geometry.y = y();
    geometry.clientColumns = client_->columnWidths();
    geometry.remoteColumns = remote_->columnWidths();
    geometry.clientPaneWidth = pnlLeft_->width();
    geometry.clientTreeHeight = client_->tree()->height();
    geometry.remoteTreeHeight = remote_->tree()->height();
    return geometry;
}

// The geometry is written in any case, the last folder only while a node is selected; without one,
// the folder stored earlier stays.
void TfrmClientMain::saveSettings() {
    settings_.writeGeometry(currentGeometry());
    if (client_->selectedNode()) {
        settings_.writeLastFolder(client_->selectedPath());
    }
}

// ---- showing and the client pane ----

void TfrmClientMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows, for example after a change of the window's flags or when it is brought to the
    // front, keep the tree and its selection.
    if (shown_) {
        return;
    }
    buildClientTree();
    listClient();
    // Set only after the first listing: until then afterListing() does not start the focus timer
    // and resizeEvent() leaves the skin's items alone. The timer is started once, below.
    shown_ = true;
    tmrPrepareSelect_.start();
}

void TfrmClientMain::buildClientTree() {
    client_->tree()->clear();
    // clear() deletes the nodes, so the remembered pointer would dangle, and a new node at the
    // same address could be taken for one already clicked.
    previousNode_[FilePane::Client] = nullptr;
    // The order of the roots is relied on elsewhere: index 0 is the desktop, index 1 the documents
    // folder, and the drives start at index 2. openFirstGoingPath() and walkToFolder() use these
    // positions.
    client_->addRoot(text("DESKTOP"), platform::userFolder(platform::UserFolder::Desktop).string(),
                     icons_.byKey("DESKTOP"));
    client_->addRoot(text("MYDOCUMENT"), platform::userFolder(platform::UserFolder::Documents).string(),
                     icons_.byKey("MYDOCUMENT"));
    for (const platform::DriveRoot& root : platform::driveRoots()) {
        const std::string path = withoutTrailingSeparator(root.path);
        QTreeWidgetItem* node =
            client_->addRoot(QString::fromStdString(root.path), path,
                             icons_.byKey(root.kind == platform::DriveKind::System  ? "sys_drive"
                                          : root.kind == platform::DriveKind::Fixed ? "drive_fixed"
                                                                                    : "drive_removable"));
        for (const PaneEntry& entry : parseListing(folderListing(path).value_or(""))) {
            if (entry.isFolder) {
                client_->childNode(node, QString::fromStdString(entry.name), true);
            }
        }
    }
    // The desktop is the default; openFirstGoingPath() replaces the selection if a start folder
    // was stored and can be placed in the tree.
    client_->selectNode(client_->tree()->topLevelItem(0));
    openFirstGoingPath();
}

// Only moves the selection; showEvent() lists the selected folder afterwards. The desktop and
// documents nodes are tried first, because walkToFolder() searches only the drives. If it finds no
// drive for the folder, the desktop stays selected.
void TfrmClientMain::openFirstGoingPath() {
    if (firstGoingPath_.empty()) {
        return;
    }
    const std::string desktop = FilePane::nodePath(client_->tree()->topLevelItem(0));
    const std::string documents = FilePane::nodePath(client_->tree()->topLevelItem(1));
    if (firstGoingPath_ == desktop) {
        return;
    }
    if (firstGoingPath_ == documents) {
        client_->selectNode(client_->tree()->topLevelItem(1));
        return;
    }
    if (QTreeWidgetItem* node = walkToFolder(*client_, firstGoingPath_)) {
        client_->selectNode(node);
    }
}

QTreeWidgetItem* TfrmClientMain::walkToFolder(FilePane& pane, const std::string& folder) {
    // The drive root holding the folder (the longest one: "/home/u" before "/"), then one node per part.
    QTreeWidgetItem* best = nullptr;
    size_t bestParts = 0;
    const std::vector<std::string> parts = pathParts(folder);
    // The search starts at index 2 because the first two roots are folder shortcuts, not drives.
    for (int i = 2; i < pane.tree()->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = pane.tree()->topLevelItem(i);
        const std::vector<std::string> rootParts = pathParts(FilePane::nodePath(root));
        // A root fits when all its parts match the start of the folder's parts, ignoring case.
        // Because only a longer match replaces the best one so far, the first of two equally long
        // roots wins.
        if (!rootParts.empty() && rootParts.size() <= parts.size() && rootParts.size() > bestParts &&
            std::equal(
                rootParts.begin(), rootParts.end(), parts.begin(), [](const std::string& a, const std::string& b) {
                    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
                })) {
            best = root;
            bestParts = rootParts.size();
        }
    }
    if (!best) {
        return nullptr;
    }
    QTreeWidgetItem* node = best;
    // With a root of two parts and a folder of four, this adds the nodes for parts 2 and 3.
    // Nothing here checks that the folder exists; the listing that follows finds that out.
    for (size_t i = bestParts; i < parts.size(); ++i) {
        node = pane.childNode(node, QString::fromStdString(parts[i]), true);
        node->setExpanded(true);
    }
    return node;
}

// Lists the selected local folder within the call, unlike requestRemoteList(), whose answer comes
// later as a message. The wait cursor and the lock are taken together, so each way out after that
// point has to undo both.
void TfrmClientMain::listClient() {
    QTreeWidgetItem* node = client_->selectedNode();
    if (!node) {
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lock();
    const std::string path = FilePane::nodePath(node);
    client_->pathBox()->setText(QString::fromStdString(path));
    const auto listing = folderListing(localPath(path));
    if (!listing) {
        // Lock and cursor are undone before the warning, so that the box does not appear over a
        // locked window with a wait cursor.
        unlock();
        QApplication::restoreOverrideCursor();
        client_->clearList();
        warn("UI_CAN_NOT_ACCESS_FOLDER");
        client_->tree()->clearSelection();
        return;
    }
    const bool shown = client_->show(parseListing(listing->empty() ? "0" : *listing));
    unlock();
    QApplication::restoreOverrideCursor();
    if (!shown) {
        warn("UI_TOO_MANY_FILES");
        return;
    }
    // The files handed over at the start are selected once, in the first listing that succeeds,
    // and then forgotten, so that later listings do not select them again.
    if (!dropFiles_.empty()) {
        selectNamed(*client_, dropFiles_);
        dropFiles_.clear();
    }
    afterListing();
}

// Only the last part of each path is compared with the list, so the pane must already show the
// folder of these files. Names that are not listed are skipped.
void TfrmClientMain::selectNamed(FilePane& pane, const std::vector<std::string>& paths) {
    pane.list()->clearSelection();
    for (const std::string& path : paths) {
        if (QTreeWidgetItem* item = pane.findListed(QString::fromStdString(fileName(path)))) {
            item->setSelected(true);
            pane.list()->scrollToItem(item);
        }
    }
    pane.list()->setFocus();
    focusName_ = pane.list()->objectName();
}

void TfrmClientMain::afterListing() {
    if (shown_) {
        tmrPrepareSelect_.start();
    }
}

// ---- the remote pane ----

void TfrmClientMain::requestRemoteList() {
    QTreeWidgetItem* node = remote_->selectedNode();
    if (!node || !link_) {
        return;
    }
    lock();
    const std::string path = FilePane::nodePath(node);
    remote_->pathBox()->setText(QString::fromStdString(path));
    Log::write("CLICK : %s", path.c_str());
    link_->getList(path);
}

void TfrmClientMain::takeRemoteList(const WindowMessage& message) {
    // An lParam of 1 or a message without a text record means that the folder could not be listed.
    // The list is emptied then, so that it does not show another folder's files.
    if (message.lParam == 1 || !message.recordAs<TextRecord>()) {
        remote_->show({});
        warn("UI_CAN_NOT_ACCESS_FOLDER");
        remote_->tree()->clearSelection();
        unlock();
        return;
    }
    // Files selected by the peer are marked only if this listing is of their folder, since an
    // answer for another folder may arrive first. They stay stored until a matching one comes.
    if (!remote_->show(parseListing(message.recordAs<TextRecord>()->text))) {
        warn("UI_TOO_MANY_FILES");
    } else if (!dropFilesRemote_.empty() &&
               QString::fromStdString(folderOf(dropFilesRemote_.front()))
                       .compare(QString::fromStdString(remote_->selectedPath()), Qt::CaseInsensitive) == 0) {
        selectNamed(*remote_, dropFilesRemote_);
        dropFilesRemote_.clear();
    }
    unlock();
    afterListing();
}

void TfrmClientMain::takeRemoteDrives(const WindowMessage& message) {
    const TextRecord* record = message.recordAs<TextRecord>();
    // The drives may be asked for more than once, by the timer or by messages in the server role.
    // Only the first usable answer builds the tree, so that its roots are not added twice.
    if (message.lParam == 1 || !record || remoteTreeBuilt_) {
        return;
    }
    remoteTreeBuilt_ = true;
    tmrConnect_.stop();
    int index = 0;
    // Entries are separated by '*', and each is a name and a value joined by '|'. In the first two
    // the name is a language and icon key and the value a path: "DESKTOP|/home/u/Desktop" becomes
    // a translated root for that path. From the third on, the name is itself the path and the
    // value, in lower case, is the icon key.
    for (const std::string& entry : splitList(record->text, '*')) {
        const size_t bar = entry.find('|');
        const std::string name = entry.substr(0, bar);
        const std::string value = bar == std::string::npos ? "" : entry.substr(bar + 1);
        if (index < 2) {
            remote_->addRoot(text(name.c_str()), value, icons_.byKey(QString::fromStdString(name)));
        } else {
            remote_->addRoot(QString::fromStdString(name), withoutTrailingSeparator(name),
                             icons_.byKey(QString::fromStdString(value).toLower()));
        }
        ++index;
    }
    if (remote_->tree()->topLevelItemCount() > 0) {
        remote_->selectNode(remote_->tree()->topLevelItem(0));
        // This node is listed right below, so it counts as clicked already and a first click on it
        // sends no second request.
        previousNode_[FilePane::Remote] = remote_->tree()->topLevelItem(0);
        requestRemoteList();
    }
}

// Ends a remote command: wParam tells which one it was, and an lParam of 0 means success. Commands
// other than rename and make folder just unlock the panes and list the folder again.
void TfrmClientMain::takeRemoteDone(const WindowMessage& message) {
    const int64_t result = message.lParam;
    if (message.wParam == kRename) {
        // The old name goes back before the new listing is requested, because the answer refills
        // the list the item belongs to. finishEditing() ignores this text change, since no edit is
        // open for the item.
        if (remoteRename_ && result != 0) {
            remoteRename_->item->setText(0, remoteRename_->oldName);
        }
        remoteRename_.reset();
        unlock();
        requestRemoteList();
        return;
    }
    if (message.wParam == kMakeFolder) {
        // Unlocked first, so that the list is enabled again when startEditing() opens an editor in
        // it.
        unlock();
        if (pendingRemoteFolder_) {
            QTreeWidgetItem* item = std::exchange(pendingRemoteFolder_, nullptr);
            // The item was added before the peer had answered. On failure there is no such folder,
            // so the item goes; on success the user can name the folder at once.
            if (result != 0) {
                delete item;
            } else {
                startEditing(*remote_, item);
            }
        }
        return;
    }
    unlock();
    requestRemoteList();
}

void TfrmClientMain::takePeerSelection(const std::string& text) {
    dropFilesRemote_.clear();
    for (const std::string& part : splitList(text, '|')) {
        if (!part.empty()) {
            Log::write("path : %s", part.c_str());
            dropFilesRemote_.push_back(part);
        }
    }
    if (dropFilesRemote_.empty()) {
        return;
    }
    // The first path decides which folder is opened. The files themselves are selected later, when
    // takeRemoteList() receives that folder's listing.
    if (QTreeWidgetItem* node = walkToFolder(*remote_, folderOf(dropFilesRemote_.front()))) {
        remote_->selectNode(node);
        requestRemoteList();
    }
}

// ---- messages ----

void TfrmClientMain::handle(const WindowMessage& message) {
    switch (message.id) {
        case WM_REMOTE_LIST:
            takeRemoteList(message);
            break;
        case WM_REMOTE_DRIVES:
            takeRemoteDrives(message);
            break;
        case WM_REMOTE_DONE:
            takeRemoteDone(message);
            break;
        // Also posted by finishEditing() after a local rename, as a way to list the local folder
        // again from the event loop.
        case WM_DOWNLOAD_DONE:
            unlock();
            listClient();
            break;
        case WM_TRANSFER_PROGRESS:
            takeProgress(message);
            break;
        case WM_PEER_SELECTION:
            if (const auto* record = message.recordAs<TextRecord>()) {
                takePeerSelection(record->text);
            }
            break;
        case WM_PEER_GONE:
            Log::write("the peer went; the module ends");
            // This way out does not pass through closeEvent(), so the settings have to be saved
            // here.
            saveSettings();
            options_.endProcess(0);
            break;
        case WM_PEER_CONNECTED:
        case WM_DRIVES_SERVED:
            // Only a listening module asks for the drives at this point; on a relay connection the
            // repeating timer does it.
            if (options_.role == Role::Server && link_) {
                link_->getDrives();
            }
            break;
        default:
            break;
    }
}

void TfrmClientMain::takeProgress(const WindowMessage& message) {
    if (message.wParam == kProgressName) {
        gauges_.onName(message.requireRecord<TextRecord>().text);
    } else if (const auto* record = message.recordAs<ProgressRecord>()) {
        switch (message.wParam) {
            case kProgressNewFile:
                gauges_.onNewFile(*record);
                break;
            case kProgressFileSize:
                gauges_.onFileSize(*record);
                break;
            case kProgressBytes:
                gauges_.onBytes(*record);
                break;
            default:
                break;
        }
    }
    showGaugesSoon();
}

// The first change is painted at once and starts the timer. Changes that come while it runs only
// set a flag, and the next tick paints them together, so a fast transfer does not flood the window
// with repaints.
void TfrmClientMain::showGaugesSoon() {
    if (gaugeRefresh_.isActive()) {
        gaugesPending_ = true;
        return;
    }
    showGauges();
    gaugeRefresh_.start();
}

void TfrmClientMain::showGauges() {
    const TransferDisplay& display = gauges_.display();
    // The maximum is at least 1, since 0 would show the busy animation. It is set before the
    // value, which is cut to it because QProgressBar ignores values outside its range: position 12
    // of 10 shows as 10.
    gProgressTotal_->setMaximum(std::max(1, display.totalMaximum));
    gProgressTotal_->setValue(std::min(display.totalPosition, gProgressTotal_->maximum()));
    gProgressNow_->setMaximum(std::max(1, display.fileMaximum));
    gProgressNow_->setValue(std::min(display.filePosition, gProgressNow_->maximum()));
    // A long name is shortened with dots to the label's width; at least 40 pixels are assumed, so
    // that a label still very narrow shows something.
    lblFileName_->setText(
        QFontMetrics(lblFileName_->font())
            .elidedText(QString::fromStdString(display.fileName), Qt::ElideRight, std::max(lblFileName_->width(), 40)));
    lblFileCount_->setText(QString::fromStdString(display.fileCount));
    lblSize_->setText(QString::fromStdString(display.size));
    lblSpeed_->setText(QString::fromStdString(display.speed));
}

void TfrmClientMain::resetGauges() {
    gauges_.reset();
    showGauges();
}

// Handles the waiting records in the order the inbox returns them and tells whether there were
// any, which the refresh timer uses to decide if it goes on ticking.
bool TfrmClientMain::takeRecords() {
    const std::vector<WindowMessage> records = records_.take();
    for (const WindowMessage& record : records) {
        handle(record);
    }
    return !records.empty();
}

// Every other message of the engine first takes the records that came before it.
void TfrmClientMain::post(WindowMessage message) {
    // Queued even when the caller is on the window's thread, so the handler runs only after the
    // caller has returned to the event loop. finishEditing() depends on this.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            takeRecords();
            handle(message);
        },
        Qt::QueuedConnection);
}

// Takes one of three ways. On the window's own thread the message is handled directly, because a
// blocking queued call to the same thread would deadlock. Records that want no answer go into the
// inbox without waiting. For anything else the calling thread waits until the handler is done. The
// result is 0 in all cases.
int64_t TfrmClientMain::send(WindowMessage message) {
    if (QThread::currentThread() == thread()) {
        handle(message);
    } else if (RecordInbox::wantsNoAnswer(message)) {
        // The wake-up is queued only when add() returns true; records added without one are picked
        // up by the next takeRecords(), whoever calls it.
        if (records_.add(std::move(message))) {
            QMetaObject::invokeMethod(
                this, [this] { takeRecords(); }, Qt::QueuedConnection);
        }
    } else {
        QMetaObject::invokeMethod(
            this,
            [this, message] {
                takeRecords();
                // Tells warn() that an engine thread is blocked until this handler returns, so
                // that it puts off its message box.
                answeringEngine_ = true;
                handle(message);
                answeringEngine_ = false;
            },
            Qt::BlockingQueuedConnection);
    }
    return 0;
}

void TfrmClientMain::warn(const char* key) {
    const QString caption = text("UI_CAUTION");
    const QString warning = text(key);
    if (!answeringEngine_) {
        prompts_->warning(caption, warning);
        return;
    }
    // The reading thread waits for this handler: a box held open here would keep it
    // from noticing even that the peer went. The box comes right after.
    QMetaObject::invokeMethod(
        this, [this, caption, warning] { prompts_->warning(caption, warning); }, Qt::QueuedConnection);
}

void TfrmClientMain::onCommand(uint32_t) {}

void TfrmClientMain::onUserMessage(uint32_t message, int64_t parameter) {
    if (message != kViewerFullScreen) {
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this, parameter] {
            // Above the viewer while it covers the screen, an ordinary window otherwise.
            const bool visible = isVisible();
            setWindowFlag(Qt::WindowStaysOnTopHint, parameter == 1);
            // Changing a window flag hides a visible window, so it has to be shown again. One that
            // was hidden before stays hidden.
            if (visible) {
                show();
            }
        },
        Qt::QueuedConnection);
}

int64_t TfrmClientMain::onCopyData(uint32_t, std::span<const uint8_t>) { return 0; }

void TfrmClientMain::onBringToFront() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            // showNormal() also restores a minimised window, which raise() alone would not do.
            showNormal();
            raise();
            activateWindow();
        },
        Qt::QueuedConnection);
}

void TfrmClientMain::onClose() {
    // Takes the same way as a close by the user, so closeEvent() saves the settings and
    // disconnects here too.
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

// ---- lock, focus, commands ----

void TfrmClientMain::setCommandEnabled(const char* name, bool enabled) {
    if (skin_) {
        skin_->SetItemEnabled(name, enabled);
    }
    if (auto* button = findChild<QPushButton*>(name)) {
        button->setEnabled(enabled);
    }
}

void TfrmClientMain::setCommandVisible(const char* name, bool visible) {
    if (skin_) {
        skin_->SetItemVisible(name, visible);
    }
    // With a skin, the plain button is left alone, since the skin's item stands in for it and the
    // plain command bar is hidden.
    if (auto* button = findChild<QPushButton*>(name); button && !skin_) {
        button->setVisible(visible);
    }
}

// The lock is a flag and not a count: one unlock() undoes any number of lock() calls. While it is
// set, Cancel is enabled and Exit is hidden.
void TfrmClientMain::lock() {
    locked_ = true;
    for (FilePane* pane : {client_, remote_}) {
        pane->tree()->setEnabled(false);
        pane->list()->setEnabled(false);
    }
    for (const char* name : {"btnUpload", "btnDownload", "btnMakeFolder", "btnRename", "btnRefresh", "btnDelete",
                             "btnMycomParent", "btnRemoteParent"}) {
        setCommandEnabled(name, false);
    }
    setCommandEnabled("btnCancel", true);
    setCommandVisible("btnExit", false);
}

void TfrmClientMain::unlock() {
    locked_ = false;
    for (FilePane* pane : {client_, remote_}) {
        pane->tree()->setEnabled(true);
        pane->list()->setEnabled(true);
    }
    // Upload and download are missing from these names on purpose: whether they are allowed
    // depends on which list has the focus, and followFocus() decides that below. locked_ must
    // already be false by then, because followFocus() tests it.
    for (const char* name :
         {"btnMakeFolder", "btnRename", "btnRefresh", "btnDelete", "btnMycomParent", "btnRemoteParent"}) {
        setCommandEnabled(name, true);
    }
    setCommandEnabled("btnCancel", false);
    setCommandVisible("btnExit", true);
    followFocus(focusWidget());
}

// Recognises a pane by its tree, its list or the viewport of either. Anything else gives null,
// including a null pointer, as when no widget has the focus or a drag comes from another program.
FilePane* TfrmClientMain::paneOf(const QObject* control) const {
    for (FilePane* pane : {client_, remote_}) {
        if (control == pane->tree() || control == pane->list() || control == pane->tree()->viewport() ||
            control == pane->list()->viewport()) {
            return pane;
        }
    }
    return nullptr;
}

void TfrmClientMain::followFocus(QWidget* focused) {
    FilePane* pane = paneOf(focused);
    // Focus on anything outside the panes, such as a command button, leaves the active side as it
    // is, so that the command still acts on the pane used last.
    if (!pane) {
        return;
    }
    activeSide_ = pane->side();
    const bool isList = focused == pane->list();
    setCommandEnabled("btnUpload", isList && pane == client_ && !locked_);
    setCommandEnabled("btnDownload", isList && pane == remote_ && !locked_);
}

bool TfrmClientMain::eventFilter(QObject* watched, QEvent* event) {
    if (skin_ && watched == skin_->Body("imgBtnBackground")) {
        // Only mouse events are read as such; the bar also gets moves, resizes and paints.
        const auto* mouse = dynamic_cast<const QMouseEvent*>(event);
        if (mouse == nullptr) {
            return false;
        }
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            centreBarY_ = static_cast<int>(mouse->globalPosition().y());
        } else if (event->type() == QEvent::MouseMove && centreBarY_) {
            const int y = static_cast<int>(mouse->globalPosition().y());
            // Moves by the distance since the last mouse event, not since the press: pressed at
            // 400, then moved to 410 and 405, the steps are 10 and -5.
            moveCentreBar(y - *centreBarY_);
            centreBarY_ = y;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            centreBarY_.reset();
        }
        return false;
    }
    if (skin_ && watched == skin_->Body("pnlCorner") && event->type() == QEvent::MouseButtonPress) {
        if (QWindow* handle = windowHandle()) {
            // Hands the resizing over to the window system, which then follows the mouse itself;
            // the press is consumed, so the corner does not see it.
            handle->startSystemResize(Qt::BottomEdge | Qt::RightEdge);
        }
        return true;
    }
    FilePane* pane = paneOf(watched);
    if (!pane) {
        return QWidget::eventFilter(watched, event);
    }
    // Null for a viewport, so the focus colour and followFocus() apply only to the tree widget
    // itself.
    auto* control = qobject_cast<QTreeWidget*>(watched);
    if (control && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        QPalette palette = control->palette();
        palette.setColor(QPalette::Base, event->type() == QEvent::FocusIn
                                             ? QApplication::palette().color(QPalette::ToolTipBase)
                                             : QApplication::palette().color(QPalette::Base));
        control->setPalette(palette);
        if (event->type() == QEvent::FocusIn) {
            followFocus(control);
        }
    }
    // Both events are accepted whatever is being dragged; drop() decides at the end whether the
    // source and the target fit.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        static_cast<QDropEvent*>(event)->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        // The drop usually arrives at a viewport, but drop() compares its target with the tree
        // widget, so the viewport is replaced by the control it belongs to.
        auto* target = qobject_cast<QTreeWidget*>(watched == pane->tree()->viewport()   ? pane->tree()
                                                  : watched == pane->list()->viewport() ? pane->list()
                                                                                        : watched);
        auto* dropped = static_cast<QDropEvent*>(event);
        // Forced to a copy because after a move an item view removes the dragged rows from its own
        // model, and the source items would vanish from their pane.
        dropped->setDropAction(Qt::CopyAction);
        dropped->accept();
        drop(dropped->source(), target, dropped->position().toPoint());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmClientMain::drop(const QObject* source, QWidget* target, QPoint at) {
    FilePane* targetPane = paneOf(target);
    FilePane* sourcePane = paneOf(source);
    // Refuses drags from outside the two panes, drags within one pane and drops while a command is
    // running.
    if (!targetPane || !sourcePane || targetPane == sourcePane || locked_) {
        return;
    }
    const bool fromTree = source == sourcePane->tree();
    QTreeWidgetItem* node = nullptr;
    if (target == targetPane->tree()) {
        node = targetPane->tree()->itemAt(at);
        // A drop on the empty part of a tree names no folder, so nothing happens.
        if (!node) {
            return;
        }
    }
    if (fromTree) {
        // A dragged folder goes into the node under the drop point or, when dropped on a list,
        // into the folder that pane has selected.
        dropFolder(sourcePane->side(), node ? node : targetPane->selectedNode());
        return;
    }
    // List items dropped on a tree go into the node under the drop point for this command.
    QTreeWidgetItem* previous = targetPane->selectedNode();
    // transfer() reads its target folder from the selected node, so the node under the drop point
    // is selected just for this call and the earlier one afterwards. No listing is requested for
    // either change.
    if (node) {
        targetPane->selectNode(node);
    }
    transfer(sourcePane->side());
    if (node) {
        targetPane->selectNode(previous);
    }
}

void TfrmClientMain::openNode(FilePane::Side side, QTreeWidgetItem* node) {
    pane(side).selectNode(node);
    activeSide_ = side;
    if (side == FilePane::Client) {
        listClient();
    } else {
        requestRemoteList();
    }
}

// A double click on a parent item goes up and one on a folder goes in. One on a file sends it to
// the other side, just as the upload or download command would.
void TfrmClientMain::openListItem(FilePane::Side side, QTreeWidgetItem* item) {
    FilePane& target = pane(side);
    activeSide_ = side;
    if (FilePane::isParentItem(item)) {
        goToParent(side);
    } else if (FilePane::isFolderItem(item)) {
        QTreeWidgetItem* node = target.selectedNode();
        if (node) {
            openNode(side, target.childNode(node, item->text(0), true));
        }
    } else if (side == FilePane::Client) {
        upload();
    } else {
        download();
    }
}

void TfrmClientMain::goToParent(FilePane::Side side) {
    QTreeWidgetItem* node = pane(side).selectedNode();
    // A root has no parent node, so going up from a drive or from the desktop does nothing.
    if (node && node->parent()) {
        openNode(side, node->parent());
    }
}

void TfrmClientMain::download() { transfer(FilePane::Remote); }

void TfrmClientMain::upload() { transfer(FilePane::Client); }

void TfrmClientMain::transfer(FilePane::Side from) {
    FilePane& source = pane(from);
    FilePane& target = pane(from == FilePane::Remote ? FilePane::Client : FilePane::Remote);
    const std::vector<PaneItem> selected = source.selectedItems();
    // Both panes need a selected node, because the source and target paths come from them. All
    // missing conditions, a missing link included, lead to the same message.
    if (selected.empty() || !target.selectedNode() || !source.selectedNode() || !link_) {
        prompts_->information(text("CLIENT_CAPTION"), text("UI_SELECT_FILE_LIST"));
        return;
    }
    // Locked before the planning, which may ask the user about existing files; while such a
    // question is open, the selection and the folders must not change.
    lock();
    resetGauges();
    const std::string sourceFolder = source.selectedPath();
    const std::string targetFolder = target.selectedPath();
    const auto plan =
        planTransfer(selected, target.listedItems(), targetFolder,
                     [this](const FileExistsQuestion& question) { return prompts_->fileExists(question); });
    // Nothing has been handed to the link at this point, so unlocking is enough to return to the
    // state before the command.
    if (!plan) {
        unlock();
        return;
    }
    // The append position is read from the local disk. For a download with 4096 bytes of the file
    // already in the target folder, the entry carries 4096.
    const std::string& localFolder = from == FilePane::Remote ? targetFolder : sourceFolder;
    for (const PlannedItem& item : *plan) {
        const int64_t appendFrom =
            item.mark == TransferMark::Append ? localFileSize(localPath(childPath(localFolder, item.name))) : 0;
        const std::string entry = transferEntry(childPath(sourceFolder, item.name), item.mark, appendFrom);
        if (from == FilePane::Remote) {
            link_->addDownload(entry);
        } else {
            link_->addUpload(entry);
        }
    }
    // One commit follows all the entries, and both kinds take the local folder first and the
    // remote one second. The panes stay locked until the engine reports the end or the user
    // cancels.
    if (from == FilePane::Remote) {
        link_->commitDownload(targetFolder, sourceFolder);
    } else {
        link_->commitUpload(sourceFolder, targetFolder);
    }
}

void TfrmClientMain::dropFolder(FilePane::Side source, QTreeWidgetItem* target) {
    QTreeWidgetItem* folderNode = pane(source).selectedNode();
    if (!folderNode || !target || !link_) {
        return;
    }
    lock();
    resetGauges();
    const std::string folder = FilePane::nodePath(folderNode);
    const std::string targetFolder = FilePane::nodePath(target);
    // The folder that contains the dragged one serves as the source folder: for "/home/u/docs" the
    // entry names that path and the base is "/home/u". The trailing separator is cut off first, so
    // that the last part is the folder's own name.
    const std::string base = folderOf(withoutTrailingSeparator(folder));
    if (source == FilePane::Remote) {
        // The mark is fixed here: unlike transfer(), a dropped folder is sent without asking about
        // names that already exist.
        link_->addDownload(folder + "*OVERWRITE");
        link_->commitDownload(targetFolder, base);
    } else {
        link_->addUpload(folder + "*OVERWRITE");
        link_->commitUpload(base, targetFolder);
    }
}

void TfrmClientMain::deleteSelected() {
    if (activeSide_ == FilePane::Client) {
        deleteClientItems();
    } else {
        deleteRemoteItems();
    }
}

void TfrmClientMain::deleteClientItems() {
    const std::vector<PaneItem> selected = client_->selectedItems();
    if (selected.empty() || !prompts_->confirm(text("CLIENT_CAPTION"), text("UI_FOLDER_FILE_IS_DELETE"), false)) {
        return;
    }
    const std::string folder = client_->selectedPath();
    for (auto item = selected.rbegin(); item != selected.rend(); ++item) {
        // A name that is more than a plain name could lead out of the listed folder, so it is
        // skipped; the other selected items are still deleted.
        if (!isPlainName(item->name)) {
            Log::write("refused to delete %s: it is not in the listed folder %s", item->name.c_str(), folder.c_str());
            continue;
        }
        const std::string path = childPath(folder, item->name);
        // Each folder needs a second confirmation because all its contents go with it. Declining
        // skips only this folder.
        if (item->isFolder &&
            !prompts_->confirm("Warning",
                               QString::fromStdString(path) +
                                   "\n\n지정한 폴더내의 하위 폴더 및 파일이 지워집니다.\n\n계속하시겠습니까?",
                               true)) {
            continue;
        }
        if (platform::deleteTree(localPath(path)) != 0) {
            Log::write("cannot delete %s", path.c_str());
        }
    }
    // Listed again even after failures or refusals, so that the pane shows what is really left on
    // the disk.
    listClient();
}

void TfrmClientMain::deleteRemoteItems() {
    const std::vector<PaneItem> selected = remote_->selectedItems();
    if (selected.empty() || !remote_->selectedNode() || !link_ ||
        !prompts_->confirm(text("CLIENT_CAPTION"), text("UI_FOLDER_FILE_IS_DELETE"), false)) {
        return;
    }
    // Locked until the peer's answer arrives in takeRemoteDone(), which unlocks the panes and
    // requests the listing again.
    lock();
    const std::string folder = remote_->selectedPath();
    for (const PaneItem& item : selected) {
        link_->addDelete(childPath(folder, item.name));
    }
    link_->commitDelete();
}

void TfrmClientMain::renameSelected() {
    FilePane& target = pane(activeSide_);
    const auto selected = target.list()->selectedItems();
    // Renaming works on exactly one item, and never on the entry that leads to the parent folder.
    if (selected.size() == 1 && !FilePane::isParentItem(selected.front())) {
        startEditing(target, selected.front());
    }
}

void TfrmClientMain::startEditing(FilePane& target, QTreeWidgetItem* item) {
    // Stored before the editor opens: both finishEditing() and the closeEditor handler compare the
    // item's text with this old name to see whether anything changed.
    editing_ = Editing{target.side(), item, item->text(0)};
    target.list()->setCurrentItem(item);
    target.list()->editItem(item, 0);
}

void TfrmClientMain::finishEditing(QTreeWidgetItem* item) {
    if (!editing_ || editing_->item != item || item->text(0) == editing_->oldName) {
        return;
    }
    // Copied and cleared before anything else, because setText() below raises itemChanged again;
    // that nested call then finds no open edit and returns at once.
    const Editing edit = *editing_;
    editing_.reset();
    const std::string newName = item->text(0).toStdString();
    if (!isPlainName(newName)) {
        Log::write("refused the new name %s: it would leave its folder", newName.c_str());
        item->setText(0, edit.oldName);
        return;
    }
    if (edit.side == FilePane::Client) {
        const std::string folder = client_->selectedPath();
        if (platform::renamePath(localPath(childPath(folder, edit.oldName.toStdString())),
                                 localPath(childPath(folder, newName))) != 0) {
            item->setText(0, edit.oldName);
        }
        // Posted and not called directly: listing refills the list, and the item whose change
        // signal is still being handled could be deleted under it.
        post(WindowMessage{WM_DOWNLOAD_DONE, 0, 0, nullptr});
        return;
    }
    if (remoteRename_ || !link_) {
        return;
    }
    // Kept until the answer comes; takeRemoteDone() needs it to put the old name back if the peer
    // could not rename.
    remoteRename_ = edit;
    const std::string folder = remote_->selectedPath();
    link_->rename(childPath(folder, edit.oldName.toStdString()), childPath(folder, newName));
}

// Creates the folder at once under a name made from the current time and then opens that name for
// editing. Leaving the edit unchanged therefore keeps a valid folder with the first name.
void TfrmClientMain::makeFolder() {
    const QDateTime now = QDateTime::currentDateTime();
    const QString name = newFolderName(QLocale().toString(now, QLocale::ShortFormat));
    const QString date = QLocale().toString(now, QLocale::ShortFormat);
    if (activeSide_ == FilePane::Client) {
        if (!client_->selectedNode()) {
            return;
        }
        const std::string path = childPath(client_->selectedPath(), name.toStdString());
        if (const int error = platform::makeFolder(localPath(path))) {
            prompts_->error("Error", text("UI_CAN_NOT_CREATE_FOLDER") + "\n\nError code : " + QString::number(error));
            return;
        }
        QTreeWidgetItem* item = client_->addFolderItem(name, date);
        client_->list()->clearSelection();
        item->setSelected(true);
        startEditing(*client_, item);
        return;
    }
    if (!remote_->selectedNode() || !link_) {
        return;
    }
    lock();
    remote_->list()->clearSelection();
    // Shown before the peer has made the folder. The pointer is held until takeRemoteDone() either
    // deletes the item or starts its editing; the lock keeps the user from changing the list
    // meanwhile.
    pendingRemoteFolder_ = remote_->addFolderItem(name, date);
    pendingRemoteFolder_->setSelected(true);
    link_->makeFolder(childPath(remote_->selectedPath(), name.toStdString()));
}

void TfrmClientMain::refresh() {
    if (activeSide_ == FilePane::Client) {
        listClient();
    } else {
        requestRemoteList();
    }
}

void TfrmClientMain::cancelTransfer() {
    if (link_) {
        try {
            link_->cancel();
        } catch (const Exception& error) {
            Log::write("cancel: %s", error.what());
        }
    }
    // Done even if the link threw or does not exist, so that the user gets the window back. Only
    // the two bars are set to zero; the labels and gauges_ are left as they are.
    unlock();
    gProgressNow_->setValue(0);
    gProgressTotal_->setValue(0);
}

// ---- resizing and the centre bar ----

void TfrmClientMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (shown_) {
        resizeSkinItems();
    }
}

// Moves the skin's items along with the panes, using fixed offsets from the left pane's width.
// With 350 on each side, pnlMycom2 becomes 312 wide, btnMycomParent goes to 316, and pnlRemote2
// starts at 384 with width 310.
void TfrmClientMain::resizeSkinItems() {
    if (!skin_) {
        return;
    }
    const int left = pnlLeft_->width();
    const int right = pnlRight_->width();
    auto item = [this](const char* name) { return skin_->Body(name); };
    if (QWidget* w = item("pnlMycom2")) w->resize(left - 38, w->height());
    if (QWidget* w = item("pnlMycom3")) w->move(left - 27, w->y());
    if (QWidget* w = item("btnMycomParent")) w->move(left - 34, w->y());
    client_->pathBox()->resize(std::max(0, left - client_->pathBox()->x() - 34), client_->pathBox()->height());
    if (QWidget* w = item("pnlRemote1")) w->move(left + 8, w->y());
    if (QWidget* w = item("pnlRemote2")) w->setGeometry(left + 34, w->y(), right - 40, w->height());
    if (QWidget* w = item("pnlRemote3")) w->move(pnlParent_->width() - 27, w->y());
    if (QWidget* w = item("pnlRemote4")) w->move(left + 17, w->y());
    QLineEdit* remotePath = remote_->pathBox();
    const QWidget* parentButton = item("btnRemoteParent");
    remotePath->move(left + 107, remotePath->y());
    if (parentButton) {
        // The path box ends where the parent button begins. It was moved first because the width
        // is reckoned from its new position: at 457 with the button at 700, it becomes 243 wide.
        remotePath->resize(std::max(0, parentButton->x() - remotePath->x()), remotePath->height());
    }
}

void TfrmClientMain::moveCentreBar(int dy) {
    // The panes stand side by side with the bar beneath them both: the bar moves the boundary between tree
    // and list in each pane, and its own items stay on it. No move leaves a list (downwards) or a tree
    // (upwards) at the limit or lower.
    for (const FilePane* pane : {client_, remote_}) {
        const QWidget* shrinking = dy > 0 ? static_cast<QWidget*>(pane->list()) : pane->tree();
        if (dy != 0 && shrinking->height() <= FilePane::kSmallestPart) {
            return;
        }
    }
    for (FilePane* pane : {client_, remote_}) {
        const QList<int> sizes = pane->splitter()->sizes();
        if (sizes.size() == 2) {
            // What one part gains the other loses, so the total stays the same: sizes 200 and 150
            // with a step of 10 become 210 and 140.
            pane->splitter()->setSizes({sizes[0] + dy, sizes[1] - dy});
        }
    }
}

void TfrmClientMain::closeEvent(QCloseEvent* event) {
    // Saved first, so that a failing disconnect cannot cost the user the window's settings.
    saveSettings();
    if (link_) {
        try {
            link_->disconnect();
        } catch (const Exception& error) {
            Log::write("disconnect: %s", error.what());
        }
    }
    event->accept();
    // Needed to end the program, since main() turns off quitting when the last window closes.
    options_.endProcess(0);
}

}  // namespace rurovaz::tobrel
