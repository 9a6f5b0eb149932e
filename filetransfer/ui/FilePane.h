#pragma once

#include <array>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>

#include "filetransfer/ui/IconCache.h"
#include "filetransfer/ui/PaneEntries.h"
#include "filetransfer/ui/TransferPlan.h"

namespace rurovaz::tobrel {

// One pane of the file-manager window: a folder tree over a file list, the
// read-only path box and the parent button. It knows how to show a folder's
// entries and how to sort them; what a click or a command does is the window's.
class FilePane : public QObject {
    Q_OBJECT
public:
    enum Side { Client = 0, Remote = 1 };
    static constexpr int kPathRole = Qt::UserRole;
    static constexpr int kFolderRole = Qt::UserRole + 1;
    // The least height of the tree and of the list: the centre bar stops there.
    static constexpr int kSmallestPart = 50;

    FilePane(Side side, QWidget* parent, IconCache& icons);

    Side side() const { return side_; }
    QTreeWidget* tree() const { return tree_; }
    QTreeWidget* list() const { return list_; }
    QLineEdit* pathBox() const { return pathBox_; }
    QPushButton* parentButton() const { return parentButton_; }
    QSplitter* splitter() const { return splitter_; }

    // A root node with its own path.
    QTreeWidgetItem* addRoot(const QString& caption, const std::string& path, const QIcon& icon);
    // The child of `node` with exactly this caption, made when there is none.
    QTreeWidgetItem* childNode(QTreeWidgetItem* node, const QString& caption, bool create);
    static std::string nodePath(const QTreeWidgetItem* node);
    std::string selectedPath() const;
    QTreeWidgetItem* selectedNode() const;
    void selectNode(QTreeWidgetItem* node);

    // Shows a folder's entries under the selected node: ".." first when the node
    // has a parent; prunes the node's children that are no longer listed and adds
    // a child for each new folder. False (and only "..") beyond kMaxListedEntries.
    bool show(const std::vector<PaneEntry>& entries);
    void clearList();

    // Sorts by a column: each click flips that column's direction (the first
    // one sorts descending); ".." stays first.
    void sortBy(int column);

    static bool isParentItem(const QTreeWidgetItem* item);
    static bool isFolderItem(const QTreeWidgetItem* item);
    PaneItem paneItem(const QTreeWidgetItem* item) const;
    std::vector<PaneItem> selectedItems() const;
    std::vector<PaneItem> listedItems() const;
    QTreeWidgetItem* findListed(const QString& name) const;
    // Adds an item shown as a folder (a new folder before it exists everywhere).
    QTreeWidgetItem* addFolderItem(const QString& name, const QString& date);

    std::array<int, 3> columnWidths() const;
    void setColumnWidths(const std::array<int, 3>& widths);

private:
    QTreeWidgetItem* listItem(const PaneEntry& entry);
    // A tree node for the folder `caption` inside `parentPath`, not yet placed.
    QTreeWidgetItem* folderNode(const std::string& parentPath, const QString& caption);

    const Side side_;
    IconCache& icons_;
    QSplitter* splitter_;
    QTreeWidget* tree_;
    QTreeWidget* list_;
    QLineEdit* pathBox_;
    QPushButton* parentButton_;
    std::array<bool, 3> ascending_{true, true, true};
};

}  // namespace rurovaz::tobrel
