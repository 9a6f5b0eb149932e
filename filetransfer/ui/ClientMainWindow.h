#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QWidget>

#include "common/core/WindowSink.h"
#include "filetransfer/ui/FilePane.h"
#include "filetransfer/ui/IconCache.h"
#include "filetransfer/ui/PeerLink.h"
#include "filetransfer/ui/RecordInbox.h"
#include "filetransfer/ui/TransferGauges.h"
#include "filetransfer/ui/WindowPrompts.h"
#include "filetransfer/ui/WindowSettings.h"
#include "platform/ipc/WindowEndpoint.h"

namespace rurovaz::tobrel {

class TSkinManager;

// TfrmClientMain, the file module's window: the operator's computer on the
// left ("client"), the remote PC on the right, the transfer display below.
// The engine's threads reach it as a WindowSink (queued or blocking), other
// programs through its window endpoint; everything runs on the window's thread.
class TfrmClientMain final : public QWidget, public WindowSink, public platform::WindowHandler {
    Q_OBJECT
public:
    // The viewer's notice that it went full screen (1: full screen and always on top).
    static constexpr uint32_t kViewerFullScreen = 6024;
    static constexpr int kConnectRepeatMs = 200;
    // The transfer display is painted at most once in this time: painting it for every progress record of a
    // fast transfer cost more than the transfer itself.
    static constexpr int kGaugeRefreshMs = 50;

    enum class Role { Direct, Relay, Server };

    struct Options {
        Role role = Role::Direct;
        std::string id;                             // the padded connection ID
        std::filesystem::path dataFolder;           // where GUI.ini and the other files live
        std::optional<std::filesystem::path> skin;  // the skin archive, when one is to be loaded
        std::string codePage = "CP949";
        // Ends the process (WM_PEER_GONE, closing the window).
        std::function<void(int exitCode)> endProcess;
    };
    // Opens the connection for the role; the window is its owner.
    using LinkOpener = std::function<std::unique_ptr<PeerLink>(WindowSink& owner)>;

    TfrmClientMain(Options options, LinkOpener openLink, std::unique_ptr<WindowPrompts> prompts = nullptr);
    ~TfrmClientMain() override;

    // The window's handling of one engine message (on the window's thread).
    void handle(const WindowMessage& message);

    // Commands (skin buttons, popup items, double-clicks and drops lead here).
    void download();
    void upload();
    void dropFolder(FilePane::Side source, QTreeWidgetItem* target);
    // What `source` (a pane's tree or list) dragged, dropped on `target` (a pane's tree or list) at `at` in the
    // target's viewport: items of a list go by download or upload, a tree's folder as a whole.
    void drop(const QObject* source, QWidget* target, QPoint at);
    void deleteSelected();
    void renameSelected();
    void makeFolder();
    void refresh();
    void cancelTransfer();
    // Lists a tree node of a pane (a click on a new node).
    void openNode(FilePane::Side side, QTreeWidgetItem* node);
    void openListItem(FilePane::Side side, QTreeWidgetItem* item);
    void goToParent(FilePane::Side side);
    void setActiveSide(FilePane::Side side) { activeSide_ = side; }

    FilePane& pane(FilePane::Side side) { return side == FilePane::Client ? *client_ : *remote_; }
    bool isLocked() const { return locked_; }
    const TransferGauges& gauges() const { return gauges_; }
    std::string title() const { return title_; }
    // The loaded skin, or nothing when the window is unskinned.
    const TSkinManager* skin() const { return skin_; }

    // WindowSink
    void post(WindowMessage message) override;
    int64_t send(WindowMessage message) override;

    // platform::WindowHandler (on the endpoint's thread)
    void onCommand(uint32_t id) override;
    void onUserMessage(uint32_t message, int64_t parameter) override;
    int64_t onCopyData(uint32_t tag, std::span<const uint8_t> data) override;
    void onBringToFront() override;
    void onClose() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    void layOutPlain();
    void layOutOnSkin();
    void bindCommands();
    void bindPaneSignals(FilePane& pane);
    void applyGeometry(const WindowGeometry& geometry);
    WindowGeometry currentGeometry() const;
    void saveSettings();

    void buildClientTree();
    void openFirstGoingPath();
    QTreeWidgetItem* walkToFolder(FilePane& pane, const std::string& folder);
    void listClient();
    void requestRemoteList();
    void takeRemoteList(const WindowMessage& message);
    void takeRemoteDrives(const WindowMessage& message);
    void takeRemoteDone(const WindowMessage& message);
    void takePeerSelection(const std::string& text);
    void takeProgress(const WindowMessage& message);
    void selectNamed(FilePane& pane, const std::vector<std::string>& paths);
    void afterListing();

    void lock();
    void unlock();
    void setCommandEnabled(const char* name, bool enabled);
    void setCommandVisible(const char* name, bool visible);
    void followFocus(QWidget* focused);
    void showGauges();
    // showGauges() now when the display was not painted within kGaugeRefreshMs, else once that time is up.
    void showGaugesSoon();
    // Handles what the engine left in the inbox; false when there was nothing.
    bool takeRecords();
    void resetGauges();
    FilePane* paneOf(const QObject* control) const;

    void transfer(FilePane::Side from);
    void deleteClientItems();
    void deleteRemoteItems();
    void startEditing(FilePane& pane, QTreeWidgetItem* item);
    void finishEditing(QTreeWidgetItem* item);
    void moveCentreBar(int dy);
    void resizeSkinItems();

    QString text(const char* key) const;
    // A warning box with the language text of `key` (caption "UI_CAUTION").
    void warn(const char* key);

    Options options_;
    IconCache icons_;
    TSkinManager* skin_ = nullptr;
    std::unique_ptr<WindowPrompts> prompts_;
    WindowSettings settings_;
    std::unique_ptr<PeerLink> link_;

    QWidget* pnlParent_;
    QSplitter* spltCenter_;
    QWidget* pnlLeft_;
    QWidget* pnlRight_;
    FilePane* client_;
    FilePane* remote_;
    QWidget* commandBar_;
    QMenu* popupMenu_;
    QProgressBar* gProgressNow_;
    QProgressBar* gProgressTotal_;
    QLabel* lblFileName_;
    QLabel* lblSpeed_;
    QLabel* lblFileCount_;
    QLabel* lblSize_;
    QLabel* lblMessage_;
    QTimer tmrConnect_;
    QTimer tmrPrepareSelect_;
    QTimer gaugeRefresh_;
    bool gaugesPending_ = false;  // a record came in since the display was last painted
    RecordInbox records_;

    std::string title_;
    FilePane::Side activeSide_ = FilePane::Client;
    bool locked_ = false;
    bool answeringEngine_ = false;  // handling a message the reading thread waits for
    bool shown_ = false;
    bool remoteTreeBuilt_ = false;              // FAlreadyCall
    QString focusName_;                         // FFocusName
    std::string firstGoingPath_;                // FFirstGoingPath
    std::vector<std::string> dropFiles_;        // FDropFiles
    std::vector<std::string> dropFilesRemote_;  // FDropFiles_Remote
    QTreeWidgetItem* previousNode_[2] = {nullptr, nullptr};
    TransferGauges gauges_;

    // The caption being edited (rename, or naming a new folder).
    struct Editing {
        FilePane::Side side;
        QTreeWidgetItem* item;
        QString oldName;
    };
    std::optional<Editing> editing_;
    // A remote rename sent and not yet answered.
    std::optional<Editing> remoteRename_;
    QTreeWidgetItem* pendingRemoteFolder_ = nullptr;

    // The centre bar being dragged: where the left button went down.
    std::optional<int> centreBarY_;
};

}  // namespace rurovaz::tobrel
