/*
 * Passes the engine's messages to the command that waits for them. Progress and status texts are
 * printed at once and not kept; the rest are queued under mutex_, where await takes out the first
 * match. Once the peer has gone, a wait that finds no match ends without using up its limit.
 */
#include "tools/tobrel-cli/CliWindow.h"

#include <cinttypes>
#include <cstdio>

#include "filetransfer/engine/WindowMessages.h"

namespace rurovaz::tobrel::cli {

void CliWindow::take(WindowMessage message) {
    if (message.id == WM_TRANSFER_PROGRESS || message.id == WM_STATUS_TEXT) {
        showProgress(message);
        return;
    }
    // The handler is copied under the lock but called after its release: mutex_ is not recursive,
    // so a handler that called peerGone() would otherwise deadlock.
    std::function<void()> goneHandler;
    {
        std::lock_guard guard(mutex_);
        if (message.id == WM_PEER_GONE) {
            gone_ = true;
            goneHandler = onPeerGone;
        }
        kept_.push_back(std::move(message));
    }
    changed_.notify_all();
    if (goneHandler) {
        goneHandler();
    }
}

void CliWindow::showProgress(const WindowMessage& message) {
    if (quiet_) {
        return;
    }
    if (message.id == WM_STATUS_TEXT) {
        std::fprintf(stderr, "%s\n", message.requireRecord<TextRecord>().text.c_str());
    } else if (message.wParam == kProgressName) {
        std::fprintf(stderr, "%s\n", message.requireRecord<TextRecord>().text.c_str());
    } else if (message.wParam == kProgressNewFile) {
        const auto& record = message.requireRecord<ProgressRecord>();
        std::fprintf(stderr, "  item %d of %d files, %" PRId64 " bytes (transfer %" PRId64 " bytes)\n",
                     record.fileNumber, record.fileCount, record.size, record.total);
    } else if (message.wParam == kProgressBytes && verbose_) {
        const auto& record = message.requireRecord<ProgressRecord>();
        std::fprintf(stderr, "  %" PRId64 " / %" PRId64 " bytes, %.0f KB/s\n", record.size, record.total,
                     record.averageSpeed);
    }
}

std::optional<WindowMessage> CliWindow::await(const std::function<bool(const WindowMessage&)>& wanted,
                                              std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    std::optional<WindowMessage> found;
    // The queue is searched before gone_ is looked at, so an answer that came in before the peer
    // went is still found. Each wake-up searches again from the front, and messages that are not
    // wanted stay for a later call.
    changed_.wait_for(lock, limit, [&] {
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (wanted(*it)) {
                found = *it;
                kept_.erase(it);
                return true;
            }
        }
        return gone_;
    });
    return found;
}

bool CliWindow::peerGone() const {
    std::lock_guard guard(mutex_);
    return gone_;
}

}  // namespace rurovaz::tobrel::cli
