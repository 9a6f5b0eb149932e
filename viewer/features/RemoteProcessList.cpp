/*
 * Keeps the operator's list of remote processes in step with the agent. Refreshing or ending a
 * process disables the buttons and marks a request pending; the next list received clears that
 * mark and refills the rows. While it is set, further button presses are ignored.
 */
#include "viewer/features/RemoteProcessList.h"

#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "common/text/CodePage.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {

// For "a.exe:b.exe:c" this gives a.exe and b.exe, and the 1 byte after the last colon is logged
// and dropped. The agent's own name is matched with case.
std::vector<std::string> processNames(std::string_view list) {
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t colon = list.find(':'); colon != std::string_view::npos; colon = list.find(':', start)) {
        const std::string_view name = list.substr(start, colon - start);
        if (name != kAgentExecutable) {
            names.emplace_back(name);
        }
        start = colon + 1;
    }
    if (start < list.size()) {
        Log::write("process list: last entry without a colon dropped (%zu bytes)", list.size() - start);
    }
    return names;
}

RemoteProcessList::RemoteProcessList(Links links, std::string codePage)
    : links_(links), codePage_(std::move(codePage)) {}

void RemoteProcessList::requested() { lastRequest_ = links_.clock.now(); }

void RemoteProcessList::received(std::string_view list) {
    names_ = processNames(list);
    if (!open_) {
        links_.display.create(names_);
        open_ = true;
        return;
    }
    if (pending_) {
        pending_ = false;
        links_.display.refill(names_);
    }
    links_.display.bringToFront();
}

void RemoteProcessList::refresh() {
    if (pending_) {
        return;
    }
    // A press up to and including 3000 ms after the last request is silently ignored; the menu
    // command's request counts as well.
    if (lastRequest_ && links_.clock.now() - *lastRequest_ <= kRefreshInterval) {
        return;
    }
    markPending();
    lastRequest_ = links_.clock.now();
    links_.rfb.sendExtension(kRequestList);
}

void RemoteProcessList::endProcess(const std::string& name) {
    if (pending_ || name.empty()) {
        return;
    }
    if (!links_.prompts.ask(StringStorage::format(text::k234EndProcessQuestion, name.c_str()).str())) {
        return;
    }
    // Converted before anything is marked pending, so a name the code page cannot hold leaves the
    // buttons usable.
    std::string legacy;
    try {
        legacy = codepage::toLegacy(name, codePage_);
    } catch (const CodePageError& e) {
        Log::write("process %s not ended: %s", name.c_str(), e.what());
        return;
    }
    // The terminator is part of the record: the size sent below includes it.
    legacy.push_back('\0');
    markPending();
    links_.records.sendSealedExtension(kEndProcess, {reinterpret_cast<const uint8_t*>(legacy.data()), legacy.size()});
}

void RemoteProcessList::closed() {
    if (!open_) {
        return;
    }
    // State is reset before the window goes, so a nested call would return at once. The last
    // request time stays, and the refresh interval carries over to a new window.
    names_.clear();
    open_ = false;
    pending_ = false;
    links_.display.destroy();
}

void RemoteProcessList::markPending() {
    links_.display.disableButtons();
    pending_ = true;
}

}  // namespace rurovaz::viewer
