/*
 * Hands log lines to a slot from a thread of its own, so that writers do not wait for delivery.
 * write() stamps and queues a line under the mutex, or counts it as dropped when the queue is
 * full; sendLoop() takes entries in order and sends them with the mutex released. Each gap is
 * reported where it occurred, and destruction waits for the remaining entries unless a delivery
 * fails.
 */
#include "filetransfer/log/MailSlotSender.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "common/core/StringStorage.h"
#include "common/text/CodePage.h"

namespace rurovaz {

namespace {

std::string now() {
    const std::time_t when = std::time(nullptr);
    // localtime_r fills a local struct; localtime's shared one could be overwritten by another
    // thread logging at the same time.
    std::tm local{};
    ::localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

MailSlotSender::MailSlotSender(std::string name, bool broadcasting, Clock& clock, size_t queueLimit)
    : slot_(std::move(name), clock), queueLimit_(queueLimit) {
    (void)broadcasting;
    // Started in the body, when all members exist, because the loop uses the mutex and queue at
    // once.
    sender_ = std::thread([this] { sendLoop(); });
}

MailSlotSender::~MailSlotSender() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Set under the mutex, or the sender could test its condition, miss the change and sleep
        // through the notification.
        stopping_ = true;
    }
    wake_.notify_one();
    sender_.join();
}

void MailSlotSender::sendMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const StringStorage text = StringStorage::formatV(format, args);
    va_end(args);
    write(text.str());
}

void MailSlotSender::write(std::string_view message) {
    // Taken before queueing, so the record shows when the line was written, not when it was
    // delivered.
    std::string timestamp = now();
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A full queue refuses the new line and keeps the older ones.
        if (queue_.size() >= queueLimit_) {
            ++droppedSinceQueued_;
            ++droppedTotal_;
            return;
        }
        // The next accepted entry carries the gap before it: after three refusals it holds 3, and
        // the counter restarts at 0 while the total keeps growing.
        queue_.push_back(Entry{std::move(timestamp), std::string(message), std::exchange(droppedSinceQueued_, 0)});
    }
    wake_.notify_one();
}

size_t MailSlotSender::droppedCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return droppedTotal_;
}

size_t MailSlotSender::queuedCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return queue_.size();
}

void MailSlotSender::sendLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || droppedSinceQueued_ > 0; });
        Entry entry;
        if (!queue_.empty()) {
            entry = std::move(queue_.front());
            queue_.pop_front();
        } else if (droppedSinceQueued_ > 0) {
            // The reader has caught up with everything that was queued.
            entry = Entry{now(), std::nullopt, std::exchange(droppedSinceQueued_, 0)};
        } else {
            return;  // stopping, and nothing is left
        }
        lock.unlock();
        const bool delivered = deliver(entry);
        lock.lock();
        // While stopping, the first failure abandons the rest, so the destructor does not wait for
        // more failing sends. Otherwise the failed entry is lost and the loop goes on.
        if (!delivered && stopping_) {
            queue_.clear();
            return;
        }
    }
}

bool MailSlotSender::deliver(const Entry& entry) {
    bool delivered = true;
    if (entry.droppedBefore > 0) {
        const std::string report =
            StringStorage::format("%zu log records dropped: the log reader lagged behind", entry.droppedBefore).str();
        delivered = deliverRecord(entry.timestamp, report);
    }
    if (entry.message) {
        // deliverRecord stands left of the &&, so the message is tried even when the drop report
        // failed.
        delivered = deliverRecord(entry.timestamp, *entry.message) && delivered;
    }
    return delivered;
}

bool MailSlotSender::deliverRecord(const std::string& timestamp, std::string_view message) {
    std::string record;
    try {
        record = log_record::encode(timestamp, message);
    } catch (const CodePageError&) {
        // The line itself went to the other log outputs; the slot learns why it is missing.
        record = log_record::encode(timestamp, "log message not sent: it is not UTF-8");
    }
    return slot_.send(record.data(), record.size());
}

}  // namespace rurovaz
