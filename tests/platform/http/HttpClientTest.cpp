/*
 * Runs the HTTP client against a small server on the loopback address, so that status codes,
 * redirects, short bodies and stalls come exactly as a test needs them. The fixture starts a
 * server with its table of replies for each test; the server's thread takes one connection, reads
 * the request, sends the canned bytes and goes back to waiting. The request text is the only data
 * that passes from that thread to the test, and a mutex guards it. Downloads are checked by the
 * file's content and by counting what is left in its folder.
 */
#include "platform/http/HttpClient.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/support/Loopback.h"
#include "tests/support/TempDir.h"

namespace rurovaz::platform {
namespace {

// A tiny HTTP server on 127.0.0.1 that answers each request path with canned
// bytes, one connection at a time. A reply marked `holdOpen` keeps the
// connection until the client closes it (a stalled transfer).
class CannedHttpServer {
public:
    struct Reply {
        std::string bytes;
        bool holdOpen = false;
    };

    // The thread starts last, because serve uses the stop pipe, the listener and the replies from
    // its first moment.
    explicit CannedHttpServer(std::map<std::string, Reply> replies) : replies_(std::move(replies)) {
        if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot set up the test server");
        }
        thread_ = std::thread([this] { serve(); });
    }

    // Closing the pipe's write end makes its read end report a hang-up, which wakes the thread
    // from whichever poll it is in. The read end must stay open until the join, since the thread
    // still polls it.
    ~CannedHttpServer() {
        ::close(stopPipe_[1]);
        thread_.join();
        ::close(stopPipe_[0]);
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(listener_.port) + path;
    }

    std::string lastRequest() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return lastRequest_;
    }

private:
    // Waits until `descriptor` is readable; false when the server is stopping.
    bool awaitReadable(int descriptor) const {
        pollfd fds[2] = {{descriptor, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0) {
        }
        // The stop pipe is asked first in effect: when both descriptors are ready, the answer is
        // false and the server ends without serving the connection.
        return (fds[1].revents & (POLLIN | POLLHUP)) == 0;
    }

    void serve() {
        while (awaitReadable(listener_.socket.get())) {
            const int connection = ::accept4(listener_.socket.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (connection >= 0) {
                answer(connection);
                ::close(connection);
            }
        }
    }

    void answer(int connection) {
        std::string request;
        char buffer[4096];
        // A request may come in several pieces, so they are collected up to the blank line that
        // ends the headers. A stop, or 64 KiB without such a line, also ends the loop.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && awaitReadable(connection)) {
            const ssize_t received = ::recv(connection, buffer, sizeof buffer, 0);
            if (received <= 0) {
                return;
            }
            request.append(buffer, static_cast<size_t>(received));
        }
        {
            // The request is stored before the reply goes out, so a test that has its response
            // finds the matching request in lastRequest.
            std::lock_guard<std::mutex> guard(mutex_);
            lastRequest_ = request;
        }
        // In "GET /ok HTTP/1.1" the first space is at 3, so the path starts at 4; the next space
        // is at 7, which gives the 3 characters "/ok".
        const size_t pathStart = request.find(' ') + 1;
        const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
        const auto reply = replies_.find(path);
        const std::string bytes =
            reply != replies_.end() ? reply->second.bytes : "HTTP/1.1 500 No Reply\r\nContent-Length: 0\r\n\r\n";
        ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // What the client still sends is thrown away; the wait ends when recv returns 0 because
        // the client closed, or when the server is stopping.
        if (reply != replies_.end() && reply->second.holdOpen) {
            while (awaitReadable(connection) && ::recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
        }
    }

    std::map<std::string, Reply> replies_;
    test::LoopbackListener listener_ = test::listenOnLoopback(16);
    int stopPipe_[2] = {-1, -1};
    // Empty until the constructor's body assigns it, by which time every member, including those
    // declared below, has been built.
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string lastRequest_;
};

std::string okReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The repeating alphabet makes the content depend on the position, so most lost or swapped pieces
// show in a comparison, which a body of equal bytes would hide.
const std::string kLargeBody = [] {
    std::string body(200000, '\0');
    for (size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>('a' + i % 26);
    }
    return body;
}();

class HttpClientTest : public testing::Test {
protected:
    // Two replies announce more than they send: "/short" promises 100 bytes, sends 10 and closes,
    // while "/stall" promises 1000000, sends 1000 and keeps the connection open.
    CannedHttpServer server_{{
        {"/ok", {okReply("hello world")}},
        {"/large", {okReply(kLargeBody)}},
        {"/missing", {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found"}},
        {"/moved", {"HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"}},
        {"/short", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly ten b"}},
        {"/stall", {"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(1000, 'x'), true}},
    }};
};

TEST_F(HttpClientTest, FetchesBodyAndStatusWithTheUserAgent) {
    HttpOptions options;
    options.userAgent = "qoraDown";

    const HttpResponse response = httpGet(server_.url("/ok"), options);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "hello world");
    EXPECT_NE(server_.lastRequest().find("\r\nUser-Agent: qoraDown\r\n"), std::string::npos);
}

TEST_F(HttpClientTest, ProgressSeesEveryByteAndTheAnnouncedTotal) {
    uint64_t lastReceived = 0;
    std::vector<uint64_t> totals;
    const HttpResponse response =
        httpGet(server_.url("/large"), {}, [&](uint64_t received, std::optional<uint64_t> total) {
            // Calls may repeat a count but never lower it, and the total may be absent, so only
            // the totals that were given are collected.
            EXPECT_GE(received, lastReceived);
            lastReceived = received;
            if (total) {
                totals.push_back(*total);
            }
            return true;
        });

    EXPECT_EQ(response.body, kLargeBody);
    EXPECT_EQ(lastReceived, kLargeBody.size());
    ASSERT_FALSE(totals.empty());
    for (const uint64_t total : totals) {
        EXPECT_EQ(total, kLargeBody.size());
    }
}

TEST_F(HttpClientTest, CancelFromProgressStopsAStalledTransfer) {
    uint64_t receivedWhenCancelled = 0;
    EXPECT_THROW(httpGet(server_.url("/stall"), {},
                         [&](uint64_t received, std::optional<uint64_t>) {
                             receivedWhenCancelled = received;
                             // Returning true lets the transfer go on, so calls made before any
                             // data pass. The first call with a count above 0 returns false, and
                             // httpGet then throws HttpCancelled although the server would wait
                             // on.
                             return received == 0;  // stop once the first bytes are in
                         }),
                 HttpCancelled);
    EXPECT_GT(receivedWhenCancelled, 0u);
}

struct FailureCase {
    const char* name;
    const char* path;  // on the test server, or a whole URL when it has a scheme
    long status;       // an HttpError with this status, or 0 for an HttpTransferError
    int curlCode;
};

class HttpFailureTest : public HttpClientTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(HttpFailureTest, ThrowsATypedErrorNamingTheUrl) {
    const std::string path = GetParam().path;
    // A path such as "/short" has no "://" and gets the server's address in front; the file URL is
    // used as it stands.
    const std::string url = path.find("://") == std::string::npos ? server_.url(path) : path;
    HttpOptions options;
    // Far below the 200000 bytes of "/large", yet above the 100 that "/short" announces, so each
    // of those cases fails for its own reason.
    options.maxBodySize = 1000;
    try {
        httpGet(url, options);
        FAIL() << "no error for " << url;
    } catch (const HttpError& error) {
        // Both handlers compare the status, so an error of the wrong type fails too: a transfer
        // case expects 0 here, and a status case expects something other than 0 below.
        EXPECT_EQ(error.status(), GetParam().status);
        EXPECT_EQ(error.url(), url);
    } catch (const HttpTransferError& error) {
        EXPECT_EQ(GetParam().status, 0) << error.what();
        EXPECT_EQ(error.curlCode(), GetParam().curlCode) << error.what();
        EXPECT_EQ(error.url(), url);
    }
}

// Without followRedirects a 302 is an error like the 404. A body over the limit shows as
// CURLE_WRITE_ERROR, the code libcurl gives when its write callback does not accept the data.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpFailureTest,
    testing::Values(FailureCase{"NotFound", "/missing", 404, 0}, FailureCase{"RedirectNotFollowed", "/moved", 302, 0},
                    FailureCase{"BodyShorterThanAnnounced", "/short", 0, CURLE_PARTIAL_FILE},
                    FailureCase{"BodyOverTheLimit", "/large", 0, CURLE_WRITE_ERROR},
                    FailureCase{"OtherSchemeRefused", "file:///etc/hostname", 0, CURLE_UNSUPPORTED_PROTOCOL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpClientTest, FollowsARedirectWhenAsked) {
    HttpOptions options;
    options.followRedirects = true;
    EXPECT_EQ(httpGet(server_.url("/moved"), options).body, "hello world");
}

using ::rurovaz::test::fileContents;

TEST_F(HttpClientTest, DownloadsIntoAFile) {
    const test::TempDir folder;
    const std::filesystem::path file = folder.path() / "clientupdatelist.ini";

    EXPECT_EQ(httpDownload(server_.url("/large"), file), 200);

    EXPECT_EQ(fileContents(file), kLargeBody);
    // One entry means that the download left no temporary file beside the finished one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST_F(HttpClientTest, FailedDownloadLeavesTheOldFileAndNoPartOfTheNew) {
    const test::TempDir folder;
    const std::filesystem::path file = folder.path() / "Veskor";
    std::ofstream(file) << "installed";

    // The two failures come at different stages: the 404 is known from the status line, while
    // "/short" breaks off after a good status and ten bytes of body. The installed file must
    // survive both.
    EXPECT_THROW(httpDownload(server_.url("/missing"), file), HttpError);
    EXPECT_THROW(httpDownload(server_.url("/short"), file), HttpTransferError);

    EXPECT_EQ(fileContents(file), "installed");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST_F(HttpClientTest, DownloadIntoAMissingFolderIsASystemError) {
    const test::TempDir folder;
    // The server would answer this request with 200, so the error can come only from the missing
    // local folder.
    EXPECT_THROW(httpDownload(server_.url("/ok"), folder.path() / "absent" / "file"), SystemError);
}

TEST_F(HttpClientTest, ServesSeveralThreadsAtOnce) {
    std::vector<std::string> bodies(4);
    std::vector<std::thread> threads;
    // The vector has its full size before the first thread starts, so the strings stay in place
    // and each thread writes only its own.
    for (std::string& body : bodies) {
        threads.emplace_back([&] { body = httpGet(server_.url("/large")).body; });
    }
    // The bodies may be read only after the joins, which order every thread's write before the
    // checks.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::string& body : bodies) {
        EXPECT_EQ(body, kLargeBody);
    }
}

}  // namespace
}  // namespace rurovaz::platform
