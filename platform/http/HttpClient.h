#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/core/Exception.h"

namespace rurovaz::platform {

// How one GET is made. Connections are always direct (no proxy) and only
// http and https URLs are accepted, also as redirect targets.
struct HttpOptions {
    std::string userAgent;  // sent as User-Agent when not empty
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
    std::chrono::milliseconds totalTimeout{0};  // 0: the transfer as a whole has no limit
    // The transfer fails when it stays below `lowSpeedLimit` bytes per second for `lowSpeedTime`.
    long lowSpeedLimit = 1;
    std::chrono::seconds lowSpeedTime{30};
    bool followRedirects = false;
    // Bodies fetched into memory longer than this fail the transfer.
    size_t maxBodySize = 16 * 1024 * 1024;
};

// Called while the body arrives (possibly several times with the same
// values): bytes received so far and the total when the server announced it.
// Returning false cancels the transfer.
using HttpProgress = std::function<bool(uint64_t received, std::optional<uint64_t> total)>;

struct HttpResponse {
    long status = 0;
    std::string body;
};

// The server answered with a status other than 2xx.
class HttpError : public Exception {
public:
    HttpError(std::string url, long status);

    const std::string& url() const { return url_; }
    long status() const { return status_; }

private:
    std::string url_;
    long status_;
};

// The transfer itself failed (no connection, time-out, body shorter than
// announced, body too long, ...); the message is curl's text or ours.
class HttpTransferError : public Exception {
public:
    HttpTransferError(std::string url, int curlCode, const std::string& reason);

    const std::string& url() const { return url_; }
    int curlCode() const { return curlCode_; }

private:
    std::string url_;
    int curlCode_;
};

// The progress callback asked to stop.
class HttpCancelled : public HttpTransferError {
public:
    explicit HttpCancelled(std::string url);
};

// GET into memory. Safe to call from several threads at once.
// Throws HttpError, HttpTransferError (HttpCancelled).
HttpResponse httpGet(const std::string& url, const HttpOptions& options = {}, const HttpProgress& progress = {});

// GET into `file`: the body goes to a file beside it that replaces `file` only
// once the whole body has arrived with a 2xx status, so a failed download
// leaves nothing behind. Returns the status. Throws as httpGet, and
// SystemError when the file cannot be written.
long httpDownload(const std::string& url, const std::filesystem::path& file, const HttpOptions& options = {},
                  const HttpProgress& progress = {});

}  // namespace rurovaz::platform
