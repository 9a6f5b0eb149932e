/*
 * Settles name clashes before a transfer and writes the entries that describe it. planTransfer
 * starts with the selected items marked Normal, then compares them with the receiving list and
 * asks about clashes, changing the mark or dropping the item. transferEntry turns a path and its
 * mark into text.
 */
#include "filetransfer/ui/TransferPlan.h"

#include <QString>

#include "filetransfer/ui/PaneEntries.h"

namespace rurovaz::tobrel {

namespace {

// Ignores case, so "Readme.txt" clashes with "README.TXT".
bool sameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

std::optional<std::vector<PlannedItem>> planTransfer(
    const std::vector<PaneItem>& selected, const std::vector<PaneItem>& receivingList,
    const std::string& receivingFolder, const std::function<FileExistsResult(const FileExistsQuestion&)>& ask) {
    struct Candidate {
        PaneItem item;
        PlannedItem plan;
    };
    std::vector<Candidate> candidates;
    for (const PaneItem& item : selected) {
        candidates.push_back(Candidate{item, PlannedItem{item.name, TransferMark::Normal}});
    }
    bool overwriteAll = false;
    bool skipAll = false;
    for (const PaneItem& existing : receivingList) {
        // Runs backwards so that erasing an entry does not shift those still to be visited.
        for (size_t i = candidates.size(); i-- > 0;) {
            if (!sameName(existing.name, candidates[i].item.name)) {
                continue;
            }
            FileExistsResult result = FileExistsResult::Overwrite;
            // Once an answer for all is given, ask is not called again, so the two flags cannot
            // both be set. Earlier answers stand.
            if (skipAll) {
                result = FileExistsResult::Skip;
            } else if (!overwriteAll) {
                result = ask(FileExistsQuestion{childPath(receivingFolder, candidates[i].item.name), candidates[i].item,
                                                existing});
            }
            switch (result) {
                case FileExistsResult::AllOverwrite:
                    overwriteAll = true;
                    [[fallthrough]];
                case FileExistsResult::Overwrite:
                    candidates[i].plan.mark = TransferMark::Overwrite;
                    break;
                case FileExistsResult::AllSkip:
                    skipAll = true;
                    [[fallthrough]];
                case FileExistsResult::Skip:
                    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                case FileExistsResult::Append:
                    // A folder has no end to append to, so it is marked Overwrite.
                    candidates[i].plan.mark =
                        candidates[i].item.isFolder ? TransferMark::Overwrite : TransferMark::Append;
                    break;
                case FileExistsResult::Cancel:
                    // No value means cancelled; an empty plan means that nothing was selected or
                    // everything was skipped.
                    return std::nullopt;
            }
        }
    }
    std::vector<PlannedItem> plan;
    for (const Candidate& candidate : candidates) {
        plan.push_back(candidate.plan);
    }
    return plan;
}

std::string transferEntry(const std::string& sendingPath, TransferMark mark, int64_t appendFrom) {
    // Only Append uses the offset: "/data/a.txt" from 1024 gives "/data/a.txt*APPEND*1024".
    switch (mark) {
        case TransferMark::Overwrite:
            return sendingPath + "*OVERWRITE";
        case TransferMark::Append:
            return sendingPath + "*APPEND*" + std::to_string(appendFrom);
        case TransferMark::Normal:
            break;
    }
    return sendingPath + "*NORMAL";
}

}  // namespace rurovaz::tobrel
