#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Which selected items a transfer sends and how, after asking about every name
// that already exists on the receiving side.
namespace rurovaz::tobrel {

enum class FileExistsResult { Overwrite, AllOverwrite, Skip, AllSkip, Append, Cancel };

// One item of a pane as the conflict question shows it.
struct PaneItem {
    std::string name;
    std::string sizeText;
    std::string dateText;
    bool isFolder = false;
};

// What the conflict dialog is shown.
struct FileExistsQuestion {
    std::string path;  // receiving folder and name
    PaneItem newItem;  // the item being sent
    PaneItem oldItem;  // the item it would replace
};

enum class TransferMark { Normal, Overwrite, Append };

struct PlannedItem {
    std::string name;
    TransferMark mark = TransferMark::Normal;
};

// For each item of the receiving list in order, the selected names are
// compared (without regard to case) from the last to the first; a match asks
// `ask` unless overwrite-all or skip-all was chosen before. "Append" on a
// folder counts as "Overwrite". Nothing when the user cancelled.
std::optional<std::vector<PlannedItem>> planTransfer(
    const std::vector<PaneItem>& selected, const std::vector<PaneItem>& receivingList,
    const std::string& receivingFolder, const std::function<FileExistsResult(const FileExistsQuestion&)>& ask);

// The engine's entry: the sending folder's child, then "*NORMAL", "*OVERWRITE"
// or "*APPEND*" and `appendFrom` (the size the receiving side already holds).
std::string transferEntry(const std::string& sendingPath, TransferMark mark, int64_t appendFrom);

}  // namespace rurovaz::tobrel
