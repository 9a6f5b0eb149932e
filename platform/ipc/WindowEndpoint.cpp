/*
 * Runs a window's message queue on two threads. The server thread takes one connection at a time,
 * checks its user, reads the request and either answers it itself (title queries, refusals) or
 * queues it; the dispatcher thread takes requests from the queue and calls the handler. A post is
 * answered once queued, a send only after its handler call, on the connection that travels with it
 * through the queue. Queue and title have separate mutexes, neither held during a handler call.
 */
#include "platform/ipc/WindowEndpoint.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "common/core/Thread.h"
#include "platform/ipc/RuntimeFolder.h"
#include "platform/ipc/UnixSocket.h"
#include "platform/ipc/WindowWire.h"

namespace rurovaz::platform {
namespace {

using window_wire::Kind;
using window_wire::RequestHeader;
using window_wire::Status;

// A sender has this long to deliver its request once connected, so that a stuck
// sender cannot hold up the endpoint.
constexpr auto kDeliveryLimit = std::chrono::seconds(5);
// Requests waiting for the handler; beyond this a sender is told the queue is full.
constexpr size_t kQueueLimit = 1000;

// A request waiting for the handler, with the connection to answer on when its sender waits.
struct Message {
    RequestHeader header;
    std::vector<uint8_t> data;
    // Empty for a post, which the server answers itself.
    UniqueFd replyTo;
};

// The reply gets a fresh limit, whatever the request has used up. No stop signal is passed, so a
// reply under way is finished or times out even while the endpoint shuts down.
void sendReply(int fd, Status status, int64_t result, std::string_view text, Clock& clock) {
    const std::vector<uint8_t> reply = window_wire::encodeReply(status, result, text);
    sendAll(fd, reply.data(), reply.size(), nullptr, Deadline::after(clock, kDeliveryLimit));
}

}  // namespace

class WindowEndpoint::Impl {
public:
    // The socket's name is built from className_, not from the moved-from parameter, so className_
    // must stay declared before socket_. Class Editor in process 4711 gives Editor@4711. The
    // threads are resumed in the body, when everything they use exists.
    Impl(std::string className, std::string title, WindowHandler& handler, Clock& clock)
        : className_(std::move(className)),
          title_(std::move(title)),
          handler_(handler),
          clock_(clock),
          socket_(runtimeSocketPath(RuntimeArea::Window, className_ + "@" + std::to_string(::getpid())), SOCK_STREAM),
          server_(*this),
          dispatcher_(*this) {
        server_.resume();
        dispatcher_.resume();
    }

    // The server ends first, so nothing more is queued when the dispatcher is told to stop.
    // Requests still waiting are destroyed with queue_, which closes their connections.
    ~Impl() {
        server_.requestStop();
        server_.join();
        dispatcher_.requestStop();
        dispatcher_.join();
    }

    void setTitle(std::string title) {
        std::lock_guard<std::mutex> guard(titleMutex_);
        title_ = std::move(title);
    }

    // Returns a copy made under the lock, because the server thread reads the title while the
    // owner may be changing it.
    std::string title() const {
        std::lock_guard<std::mutex> guard(titleMutex_);
        return title_;
    }

    const std::string& className() const { return className_; }
    const std::filesystem::path& path() const { return socket_.path(); }

private:
    // Accepts connections and reads their requests; never waits for the handler.
    class Server final : public Thread {
    public:
        explicit Server(Impl& owner) : owner_(owner) {}
        // Needed besides ~Impl, which does not run when Impl's constructor throws after a thread
        // was started.
        ~Server() override { stopAndJoin(); }

    protected:
        void run() override { owner_.serve(); }
        void onStop() override { owner_.stop_.signal(); }

    private:
        Impl& owner_;
    };

    // Hands the queued requests to the handler, one at a time, and answers the senders that wait.
    class Dispatcher final : public Thread {
    public:
        explicit Dispatcher(Impl& owner) : owner_(owner) {}
        ~Dispatcher() override { stopAndJoin(); }

    protected:
        void run() override { owner_.dispatch(); }
        void onStop() override { owner_.stopDispatching(); }

    private:
        Impl& owner_;
    };

    void serve() {
        // With no deadline, only a connection or the stop signal ends this wait. A failed
        // connection is logged below and the loop goes on, so one bad sender does not end the
        // service.
        while (waitFor(socket_.fd(), POLLIN, &stop_, std::nullopt) == WaitResult::Ready) {
            try {
                if (UniqueFd connection = acceptFrom(socket_.fd())) {
                    serveConnection(std::move(connection));
                }
            } catch (const Exception& e) {
                Log::write("window %s: %s", className_.c_str(), e.what());
            }
        }
    }

    void serveConnection(UniqueFd connection) {
        // A process of another user is dropped before its request is read, and gets no reply.
        const uid_t user = peerUid(connection.get());
        if (user != ::geteuid()) {
            Log::write("window %s: dropped a request of user %u", className_.c_str(), user);
            return;
        }
        // One deadline covers header and data together: a header that takes 3 of the 5 seconds
        // leaves 2 for the data. Past it an exception reaches serve(); a stream that ends early or
        // a stop just returns.
        const std::optional<Deadline> deadline = Deadline::after(clock_, kDeliveryLimit);
        uint8_t head[window_wire::kRequestHeaderSize];
        if (!receiveExactly(connection.get(), head, sizeof(head), &stop_, deadline)) {
            return;
        }
        RequestHeader header;
        try {
            header = window_wire::decodeRequestHeader(head);
        } catch (const ProtocolError& e) {
            Log::write("window %s: %s", className_.c_str(), e.what());
            sendReply(connection.get(), Status::BadRequest, 0, {}, clock_);
            return;
        }
        std::vector<uint8_t> data(header.size);
        if (!receiveExactly(connection.get(), data.data(), data.size(), &stop_, deadline)) {
            return;
        }
        // Answered on this thread, so the title can be had even while the handler is busy.
        if (header.kind == Kind::Query) {
            sendReply(connection.get(), Status::Done, 0, title(), clock_);
            return;
        }
        bool queued = false;
        {
            std::lock_guard<std::mutex> guard(queueMutex_);
            // The request in the handler has already left the queue, so 1000 more can wait beside
            // it; the next one is refused.
            if (queue_.size() < kQueueLimit) {
                // A send takes the connection along for the dispatcher to answer on. A posted or
                // refused request leaves it here, where the replies below still need it.
                queue_.push_back({header, std::move(data), header.post ? UniqueFd() : std::move(connection)});
                queued = true;
            }
        }
        queueChanged_.notify_one();
        if (!queued) {
            Log::write("window %s: queue full, request of kind %u refused", className_.c_str(),
                       static_cast<unsigned>(header.kind));
            sendReply(connection.get(), Status::QueueFull, 0, {}, clock_);
        } else if (header.post) {
            sendReply(connection.get(), Status::Done, 0, {}, clock_);
        }
    }

    void dispatch() {
        for (;;) {
            Message message;
            {
                std::unique_lock<std::mutex> lock(queueMutex_);
                queueChanged_.wait(lock, [this] { return dispatchStopped_ || !queue_.empty(); });
                // Tested before the queue is touched, so stopping wins over requests that still
                // wait.
                if (dispatchStopped_) {
                    return;
                }
                message = std::move(queue_.front());
                queue_.pop_front();
            }
            Status status = Status::Done;
            int64_t result = 0;
            try {
                // Called without the queue lock, so the server can go on queueing. An exception
                // from the handler must not end this thread: it becomes HandlerFailed with result
                // 0, and for a post it is only logged.
                result = deliver(message);
            } catch (const std::exception& e) {
                Log::write("window %s: handler failed on a request of kind %u: %s", className_.c_str(),
                           static_cast<unsigned>(message.header.kind), e.what());
                status = Status::HandlerFailed;
            }
            if (message.replyTo) {
                try {
                    sendReply(message.replyTo.get(), status, result, {}, clock_);
                } catch (const Exception& e) {
                    Log::write("window %s: cannot answer a sender: %s", className_.c_str(), e.what());
                }
            }
        }
    }

    int64_t deliver(const Message& message) {
        const RequestHeader& header = message.header;
        switch (header.kind) {
            case Kind::Command:
                handler_.onCommand(header.code);
                return 0;
            case Kind::UserMessage:
                handler_.onUserMessage(header.code, header.parameter);
                return 0;
            case Kind::CopyData:
                return handler_.onCopyData(header.code, message.data);
            case Kind::BringToFront:
                handler_.onBringToFront();
                return 0;
            case Kind::Close:
                handler_.onClose();
                return 0;
            // Queries are answered in serveConnection() and not queued; the case keeps the switch
            // complete.
            case Kind::Query:
                break;
        }
        return 0;
    }

    void stopDispatching() {
        {
            // Without the mutex the dispatcher could test the flag just before the change and then
            // sleep through the notification.
            std::lock_guard<std::mutex> guard(queueMutex_);
            dispatchStopped_ = true;
        }
        queueChanged_.notify_all();
    }

    const std::string className_;
    mutable std::mutex titleMutex_;
    std::string title_;
    WindowHandler& handler_;
    Clock& clock_;
    // Ends the server's waits; the dispatcher sleeps on a condition variable and so has its own
    // flag, dispatchStopped_.
    StopSignal stop_;
    BoundSocket socket_;

    std::mutex queueMutex_;
    std::condition_variable queueChanged_;
    std::deque<Message> queue_;
    bool dispatchStopped_ = false;

    // Last, so that they start and stop while everything above exists.
    Server server_;
    Dispatcher dispatcher_;
};

WindowEndpoint::WindowEndpoint(std::string className, std::string title, WindowHandler& handler, Clock& clock)
    : impl_(std::make_unique<Impl>(std::move(className), std::move(title), handler, clock)) {}

WindowEndpoint::~WindowEndpoint() = default;

void WindowEndpoint::setTitle(std::string title) { impl_->setTitle(std::move(title)); }

std::string WindowEndpoint::title() const { return impl_->title(); }

const std::string& WindowEndpoint::className() const { return impl_->className(); }

const std::filesystem::path& WindowEndpoint::path() const { return impl_->path(); }

}  // namespace rurovaz::platform
