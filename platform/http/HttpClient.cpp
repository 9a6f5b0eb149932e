#include "platform/http/HttpClient.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace rurovaz::platform {
namespace {

// libcurl, loaded at the first transfer: a program that never fetches
// anything (the launcher until the operator logs in) does not carry it and the
// TLS, Kerberos and LDAP libraries behind it.
struct Curl {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_strerror) strerror = nullptr;
    decltype(&::curl_easy_init) init = nullptr;
    decltype(&::curl_easy_cleanup) cleanup = nullptr;
    decltype(&::curl_easy_setopt) setopt = nullptr;
    decltype(&::curl_easy_perform) perform = nullptr;
    decltype(&::curl_easy_getinfo) getinfo = nullptr;
};

constexpr const char* kCurlLibrary = "libcurl.so.4";

template <typename Function>
void bind(void* library, const char* name, Function& function, std::string& missing) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr) {
        missing += missing.empty() ? name : std::string(", ") + name;
    }
}

Curl loadCurl() {
    void* library = ::dlopen(kCurlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        throw HttpTransferError("", CURLE_FAILED_INIT,
                                std::string("cannot load ") + kCurlLibrary + ": " + (why ? why : "unknown reason"));
    }
    // Kept loaded for the life of the process, as a linked library would be.
    Curl curl;
    std::string missing;
    bind(library, "curl_global_init", curl.globalInit, missing);
    bind(library, "curl_easy_strerror", curl.strerror, missing);
    bind(library, "curl_easy_init", curl.init, missing);
    bind(library, "curl_easy_cleanup", curl.cleanup, missing);
    bind(library, "curl_easy_setopt", curl.setopt, missing);
    bind(library, "curl_easy_perform", curl.perform, missing);
    bind(library, "curl_easy_getinfo", curl.getinfo, missing);
    if (!missing.empty()) {
        throw HttpTransferError("", CURLE_FAILED_INIT, std::string(kCurlLibrary) + " lacks " + missing);
    }
    if (const CURLcode result = curl.globalInit(CURL_GLOBAL_DEFAULT); result != CURLE_OK) {
        throw HttpTransferError("", result, std::string("curl_global_init failed: ") + curl.strerror(result));
    }
    return curl;
}

// Loaded and initialised once; a failure is kept and thrown to every caller.
const Curl& curl() {
    static const std::pair<Curl, std::exception_ptr> loaded = []() -> std::pair<Curl, std::exception_ptr> {
        try {
            return {loadCurl(), nullptr};
        } catch (...) {
            return {Curl{}, std::current_exception()};
        }
    }();
    if (loaded.second) {
        std::rethrow_exception(loaded.second);
    }
    return loaded.first;
}

// Receives the body as it arrives; throws to stop the transfer.
class BodySink {
public:
    virtual ~BodySink() = default;
    virtual void write(const char* data, size_t size) = 0;
};

class MemorySink final : public BodySink {
public:
    MemorySink(const std::string& url, size_t limit) : url_(url), limit_(limit) {}

    void write(const char* data, size_t size) override {
        if (size > limit_ - body_.size()) {
            throw HttpTransferError(url_, CURLE_WRITE_ERROR,
                                    "body of " + url_ + " is longer than " + std::to_string(limit_) + " bytes");
        }
        body_.append(data, size);
    }

    std::string takeBody() { return std::move(body_); }

private:
    const std::string& url_;
    const size_t limit_;
    std::string body_;
};

class FileSink final : public BodySink {
public:
    explicit FileSink(std::filesystem::path path) : path_(std::move(path)), file_(std::fopen(path_.c_str(), "wbe")) {
        if (file_ == nullptr) {
            throw SystemError("cannot create " + path_.string() + ": " + std::strerror(errno), errno);
        }
    }
    ~FileSink() override {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void write(const char* data, size_t size) override {
        if (std::fwrite(data, 1, size, file_) != size) {
            throw SystemError("cannot write " + path_.string() + ": " + std::strerror(errno), errno);
        }
    }

    void close() {
        FILE* file = std::exchange(file_, nullptr);
        if (std::fclose(file) != 0) {
            throw SystemError("cannot write " + path_.string() + ": " + std::strerror(errno), errno);
        }
    }

private:
    std::filesystem::path path_;
    FILE* file_;
};

// What curl's callbacks need; an exception thrown inside a callback is kept
// here and rethrown once curl has returned, never thrown through C code.
struct Transfer {
    BodySink& sink;
    const HttpProgress& progress;
    std::exception_ptr failure;
    bool cancelled = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    try {
        transfer->sink.write(data, size * count);
        return size * count;
    } catch (...) {
        transfer->failure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
}

int reportProgress(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    try {
        const std::optional<uint64_t> announced =
            total > 0 ? std::optional<uint64_t>(static_cast<uint64_t>(total)) : std::nullopt;
        transfer->cancelled = !transfer->progress(static_cast<uint64_t>(received), announced);
    } catch (...) {
        transfer->failure = std::current_exception();
        transfer->cancelled = true;
    }
    return transfer->cancelled ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl().cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

template <typename Value>
void setOption(CURL* handle, CURLoption option, Value value, const std::string& url) {
    if (const CURLcode result = curl().setopt(handle, option, value); result != CURLE_OK) {
        throw HttpTransferError(url, result, std::string("cannot set up the transfer: ") + curl().strerror(result));
    }
}

// Runs one GET into `sink` and returns the 2xx status.
long perform(const std::string& url, const HttpOptions& options, const HttpProgress& progress, BodySink& sink) {
    const Curl& library = curl();
    const CurlHandle handle(library.init());
    if (!handle) {
        throw HttpTransferError(url, CURLE_FAILED_INIT, "cannot create a transfer");
    }
    CURL* transferHandle = handle.get();
    Transfer transfer{sink, progress, nullptr};
    char errorText[CURL_ERROR_SIZE] = {};

    setOption(transferHandle, CURLOPT_URL, url.c_str(), url);
    setOption(transferHandle, CURLOPT_ERRORBUFFER, errorText, url);
    setOption(transferHandle, CURLOPT_NOSIGNAL, 1L, url);  // time-outs must not raise signals in a threaded program
    setOption(transferHandle, CURLOPT_PROXY, "", url);     // direct connections only
    setOption(transferHandle, CURLOPT_PROTOCOLS_STR, "http,https", url);
    setOption(transferHandle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https", url);
    setOption(transferHandle, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L, url);
    setOption(transferHandle, CURLOPT_MAXREDIRS, 10L, url);
    setOption(transferHandle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connectTimeout.count()), url);
    setOption(transferHandle, CURLOPT_TIMEOUT_MS, static_cast<long>(options.totalTimeout.count()), url);
    setOption(transferHandle, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedLimit, url);
    setOption(transferHandle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.lowSpeedTime.count()), url);
    if (!options.userAgent.empty()) {
        setOption(transferHandle, CURLOPT_USERAGENT, options.userAgent.c_str(), url);
    }
    setOption(transferHandle, CURLOPT_WRITEFUNCTION, &writeBody, url);
    setOption(transferHandle, CURLOPT_WRITEDATA, &transfer, url);
    if (progress) {
        setOption(transferHandle, CURLOPT_XFERINFOFUNCTION, &reportProgress, url);
        setOption(transferHandle, CURLOPT_XFERINFODATA, &transfer, url);
        setOption(transferHandle, CURLOPT_NOPROGRESS, 0L, url);
    }

    const CURLcode result = library.perform(transferHandle);
    if (transfer.failure) {
        std::rethrow_exception(transfer.failure);
    }
    if (result == CURLE_ABORTED_BY_CALLBACK && transfer.cancelled) {
        throw HttpCancelled(url);
    }
    if (result != CURLE_OK) {
        throw HttpTransferError(url, result, errorText[0] != '\0' ? errorText : library.strerror(result));
    }
    long status = 0;
    library.getinfo(transferHandle, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        throw HttpError(url, status);
    }
    return status;
}

}  // namespace

HttpError::HttpError(std::string url, long status)
    : Exception("HTTP status " + std::to_string(status) + " for " + url), url_(std::move(url)), status_(status) {}

HttpTransferError::HttpTransferError(std::string url, int curlCode, const std::string& reason)
    : Exception("HTTP transfer of " + url + " failed: " + reason), url_(std::move(url)), curlCode_(curlCode) {}

HttpCancelled::HttpCancelled(std::string url)
    : HttpTransferError(std::move(url), CURLE_ABORTED_BY_CALLBACK, "cancelled") {}

HttpResponse httpGet(const std::string& url, const HttpOptions& options, const HttpProgress& progress) {
    MemorySink sink(url, options.maxBodySize);
    HttpResponse response;
    response.status = perform(url, options, progress, sink);
    response.body = sink.takeBody();
    return response;
}

long httpDownload(const std::string& url, const std::filesystem::path& file, const HttpOptions& options,
                  const HttpProgress& progress) {
    std::filesystem::path partial = file;
    partial += ".part";
    try {
        FileSink sink(partial);
        const long status = perform(url, options, progress, sink);
        sink.close();
        std::filesystem::rename(partial, file);
        return status;
    } catch (const std::filesystem::filesystem_error& error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw SystemError("cannot store " + file.string() + ": " + error.code().message(), error.code().value());
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
}

}  // namespace rurovaz::platform
