/*
 * Builds and fills a folder tree and a file list that belong together. Tree nodes carry their full
 * path under kPathRole, and list items carry a folder mark under kFolderRole. Listing a folder
 * goes through show(), which works on the selected tree node, so the node has to be selected
 * first; the same entries then refill the list and bring the node's children into line. The ".."
 * row is recognised by its caption alone, and the searches and collections over the list leave it
 * out.
 */
#include "filetransfer/ui/FilePane.h"

#include <QHeaderView>
#include <QSet>

#include <algorithm>
#include <optional>

#include "filetransfer/ui/MenuLanguage.h"

namespace rurovaz::tobrel {

namespace {

const QString kParentCaption = QStringLiteral("..");
constexpr int kDateColumn = 2;

// A listed entry whose date text is made when it is first read (painted, sorted or asked about): formatting
// thousands of dates in the user's format took most of the time a big folder needs to be shown, while only
// the rows in view are ever painted.
class ListedItem final : public QTreeWidgetItem {
public:
    ListedItem(const QString& name, const QString& size, uint32_t dosTime)
        : QTreeWidgetItem(QStringList{name, size, QString()}), dosTime_(dosTime) {}

    // text(2) reads the display role through here, so sorting by date and paneItem() also form the
    // date and keep it. The base class holds an empty string for this column, and a setText() on
    // it would not show.
    QVariant data(int column, int role) const override {
        if (column == kDateColumn && (role == Qt::DisplayRole || role == Qt::EditRole)) {
            if (!date_) {
                date_ = dateText(dosTime_);
            }
            return *date_;
        }
        return QTreeWidgetItem::data(column, role);
    }

private:
    const uint32_t dosTime_;
    // Mutable because data() is const. Being optional, it also remembers a date text that came out
    // empty, where a test for an empty string would format it again on each read.
    mutable std::optional<QString> date_;
};

}  // namespace

// The splitter is made before the tree and the list because both take it as their parent; this
// relies on the declaration order of the members. The tree is made first and therefore sits on
// top.
FilePane::FilePane(Side side, QWidget* parent, IconCache& icons)
    : QObject(parent),
      side_(side),
      icons_(icons),
      splitter_(new QSplitter(Qt::Vertical, parent)),
      tree_(new QTreeWidget(splitter_)),
      list_(new QTreeWidget(splitter_)),
      pathBox_(new QLineEdit(parent)),
      parentButton_(new QPushButton(parent)) {
    const bool client = side == Client;
    splitter_->setObjectName(client ? "spliClientCenter" : "spliRemoteCenter");
    tree_->setObjectName(client ? "tvClientDriveList" : "tvRemoteDriveList");
    list_->setObjectName(client ? "lvClientFileList" : "lvTobrelFileList");
    pathBox_->setObjectName(client ? "edtClientPath" : "edtRemotePath");
    parentButton_->setObjectName(client ? "btnMycomParent" : "btnRemoteParent");
    tree_->setProperty("Tag", static_cast<int>(side));
    list_->setProperty("Tag", static_cast<int>(side));

    tree_->setMinimumHeight(kSmallestPart);
    list_->setMinimumHeight(kSmallestPart);
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setIndentation(19);
    tree_->setUniformRowHeights(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setStyleSheet("QTreeView::item { height: 18px; }");
    tree_->setDragEnabled(true);
    tree_->setAcceptDrops(true);
    tree_->setDragDropMode(QAbstractItemView::DragDrop);

    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The edit key works only on items flagged as editable. listItem() and addFolderItem() set
    // that flag and the ".." row goes without it, so it cannot be renamed.
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    list_->setDragDropMode(QAbstractItemView::DragDrop);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    const TMenuLanguage& language = MenuLanguage();
    list_->setHeaderLabels({language.Get("LV_FILENAME"), language.Get("LV_FILESIZE"), language.Get("LV_DATE")});
    list_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    list_->header()->setSectionsClickable(true);
    list_->header()->setSortIndicatorShown(false);
    setColumnWidths({120, 90, 120});

    pathBox_->setReadOnly(true);
    // Only a click gives it the focus: when a lock disables the focused list, the focus would otherwise move
    // on to the path box and show its text selected for the whole transfer.
    pathBox_->setFocusPolicy(Qt::ClickFocus);
    parentButton_->setText("..");
    // The widget's own sorting stays off, since it would move the ".." row along with the others;
    // sortBy() holds that row in place.
    connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int column) { sortBy(column); });
}

QTreeWidgetItem* FilePane::addRoot(const QString& caption, const std::string& path, const QIcon& icon) {
    auto* node = new QTreeWidgetItem(tree_, {caption});
    node->setData(0, kPathRole, QString::fromStdString(path));
    node->setIcon(0, icon);
    return node;
}

// Captions are compared with case, and node must not be null. A miss gives nullptr unless create
// is set.
QTreeWidgetItem* FilePane::childNode(QTreeWidgetItem* node, const QString& caption, bool create) {
    for (int i = 0; i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == caption) {
            return node->child(i);
        }
    }
    if (!create) {
        return nullptr;
    }
    QTreeWidgetItem* child = folderNode(nodePath(node), caption);
    node->addChild(child);
    return child;
}

// The path is worked out once from the parent's, so changing the caption later leaves the stored
// path as it was. The node has no owner until the caller adds it to the tree.
QTreeWidgetItem* FilePane::folderNode(const std::string& parentPath, const QString& caption) {
    auto* child = new QTreeWidgetItem({caption});
    child->setData(0, kPathRole, QString::fromStdString(childPath(parentPath, caption.toStdString())));
    child->setIcon(0, icons_.folder());
    return child;
}

// A null node gives an empty path, which is how selectedPath() reports that nothing is selected.
std::string FilePane::nodePath(const QTreeWidgetItem* node) {
    return node ? node->data(0, kPathRole).toString().toStdString() : std::string();
}

QTreeWidgetItem* FilePane::selectedNode() const {
    const auto selected = tree_->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

std::string FilePane::selectedPath() const { return nodePath(selectedNode()); }

void FilePane::selectNode(QTreeWidgetItem* node) {
    // Passing null stops after this step and so just removes the selection.
    tree_->clearSelection();
    if (node) {
        tree_->setCurrentItem(node);
        node->setSelected(true);
        tree_->scrollToItem(node);
    }
}

void FilePane::clearList() { list_->clear(); }

QTreeWidgetItem* FilePane::listItem(const PaneEntry& entry) {
    const QString name = QString::fromStdString(entry.name);
    auto* item = new ListedItem(name, sizeText(entry), entry.dosTime);
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setIcon(0, entry.isFolder ? icons_.folder() : icons_.forFile(name));
    item->setData(0, kFolderRole, entry.isFolder);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

bool FilePane::show(const std::vector<PaneEntry>& entries) {
    // Holds back repainting while the list is rebuilt. Each way out below has to switch updates on
    // again, or the list would stay frozen.
    list_->setUpdatesEnabled(false);
    list_->clear();
    QTreeWidgetItem* node = selectedNode();
    if (node && node->parent()) {
        auto* parent = new QTreeWidgetItem(list_, {kParentCaption});
        parent->setData(0, kFolderRole, true);
        parent->setIcon(0, icons_.folder());
    }
    // Tested before the tree is touched, so a listing that is too long leaves the node's children
    // as they were.
    if (entries.size() > kMaxListedEntries) {
        list_->setUpdatesEnabled(true);
        return false;
    }
    if (node) {
        QSet<QString> listed;
        for (const PaneEntry& entry : entries) {
            listed.insert(QString::fromStdString(entry.name).toLower());
        }
        // Runs from the last child to the first, so a removal does not shift the indexes still to
        // come. takeChild() only detaches the node; deleting it also frees its whole subtree.
        for (int i = node->childCount(); i-- > 0;) {
            if (!listed.contains(node->child(i)->text(0).toLower())) {
                delete node->takeChild(i);
            }
        }
    }
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(entries.size()));
    for (const PaneEntry& entry : entries) {
        items.append(listItem(entry));
    }
    if (node) {
        // New folders become nodes in one go, each looked up once: a folder of thousands of folders took
        // seconds node by node.
        QSet<QString> present;
        for (int i = 0; i < node->childCount(); ++i) {
            present.insert(node->child(i)->text(0));
        }
        const std::string path = nodePath(node);
        QList<QTreeWidgetItem*> folders;
        for (const PaneEntry& entry : entries) {
            const QString name = QString::fromStdString(entry.name);
            if (entry.isFolder && !present.contains(name)) {
                // Recording the name at once means a folder entry that occurs twice still yields
                // one node.
                present.insert(name);
                folders.append(folderNode(path, name));
            }
        }
        node->addChildren(folders);
    }
    // The ".." row was attached to the list when it was made, so the entries land below it.
    list_->addTopLevelItems(items);
    list_->setUpdatesEnabled(true);
    return true;
}

bool FilePane::isParentItem(const QTreeWidgetItem* item) { return item && item->text(0) == kParentCaption; }

bool FilePane::isFolderItem(const QTreeWidgetItem* item) { return item && item->data(0, kFolderRole).toBool(); }

void FilePane::sortBy(int column) {
    if (column < 0 || column > 2) {
        return;
    }
    // The flag flips before the sort and starts as true. Clicking column 1 twice and then column 0
    // gives descending, ascending, and descending again, because each column keeps its own flag.
    ascending_[static_cast<size_t>(column)] = !ascending_[static_cast<size_t>(column)];
    const bool ascending = ascending_[static_cast<size_t>(column)];
    QList<QTreeWidgetItem*> items;
    QTreeWidgetItem* parent = nullptr;
    // Taken items belong to nobody until they are added back below, so leaving the function in
    // between would leak them and empty the list.
    while (list_->topLevelItemCount() > 0) {
        QTreeWidgetItem* item = list_->takeTopLevelItem(0);
        if (!parent && isParentItem(item)) {
            parent = item;
        } else {
            items.append(item);
        }
    }
    // Equal texts must compare false in both directions, as sorting needs a strict order. The
    // stable sort then keeps their earlier order: sorting by name and then by date leaves the
    // names in order within one date.
    std::stable_sort(items.begin(), items.end(), [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        const int order = a->text(column).compare(b->text(column), Qt::CaseInsensitive);
        return ascending ? order < 0 : order > 0;
    });
    if (parent) {
        items.prepend(parent);
    }
    list_->addTopLevelItems(items);
}

// Carries the texts as displayed, not numbers or raw times. The item must not be null.
PaneItem FilePane::paneItem(const QTreeWidgetItem* item) const {
    return PaneItem{item->text(0).toStdString(), item->text(1).toStdString(), item->text(2).toStdString(),
                    isFolderItem(item)};
}

// Walks the rows from top to bottom, so the result follows the displayed order and not the order
// of the clicks.
std::vector<PaneItem> FilePane::selectedItems() const {
    std::vector<PaneItem> items;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->isSelected() && !isParentItem(item)) {
            items.push_back(paneItem(item));
        }
    }
    return items;
}

std::vector<PaneItem> FilePane::listedItems() const {
    std::vector<PaneItem> items;
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        if (!isParentItem(list_->topLevelItem(i))) {
            items.push_back(paneItem(list_->topLevelItem(i)));
        }
    }
    return items;
}

// Ignores case and returns the first match. Asking for ".." gives nullptr, as that row is passed
// over.
QTreeWidgetItem* FilePane::findListed(const QString& name) const {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (!isParentItem(item) && item->text(0).compare(name, Qt::CaseInsensitive) == 0) {
            return item;
        }
    }
    return nullptr;
}

// The row goes to the end of the list whatever the current sorting, with an empty size and the
// date text as given. The tree gets no node here.
QTreeWidgetItem* FilePane::addFolderItem(const QString& name, const QString& date) {
    auto* item = new QTreeWidgetItem(list_, {name, QString(), date});
    item->setData(0, kFolderRole, true);
    item->setIcon(0, icons_.folder());
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

std::array<int, 3> FilePane::columnWidths() const {
    return {list_->columnWidth(0), list_->columnWidth(1), list_->columnWidth(2)};
}

// Takes the widths in the order name, size, date, so what columnWidths() returns can be passed
// back unchanged.
void FilePane::setColumnWidths(const std::array<int, 3>& widths) {
    for (int i = 0; i < 3; ++i) {
        list_->setColumnWidth(i, widths[static_cast<size_t>(i)]);
    }
}

}  // namespace rurovaz::tobrel
