/*
 * Fetches files over HTTP and checks what arrived. downloadFile does the transfer and turns the
 * errors it catches into DownloadError; downloadUpdateList and downloadListedFile call it with a
 * progress callback that stops the transfer once the body passes its limit. downloadListedFile
 * then measures the file on disk and, when the list gives a digest, compares it with the one from
 * fileSha256.
 */
#include "updater/engine/Download.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fstream>
#include <memory>

#include "common/core/Log.h"
#include "platform/http/HttpClient.h"

namespace rurovaz::updater {

void downloadFile(const std::string& url, const std::filesystem::path& target, const DownloadProgress& progress) {
    platform::HttpOptions options;
    options.userAgent = std::string(kDownloadAgent);
    platform::HttpProgress onBytes;
    if (progress) {
        onBytes = [&](uint64_t received, std::optional<uint64_t>) { return progress(received); };
    }
    try {
        platform::httpDownload(url, target, options, onBytes);
    } catch (const platform::HttpError& e) {
        Log::write("InternetOpenUrl Error = %d\n", static_cast<int>(e.status()));
        throw DownloadError(url + ": HTTP status " + std::to_string(e.status()));
    } catch (const platform::HttpTransferError& e) {
        Log::write("InternetOpenUrl Error = %d\n", e.curlCode());
        throw DownloadError(url + ": " + e.what());
    } catch (const SystemError& e) {
        Log::write("%s cannot be written: %s", target.c_str(), e.what());
        throw DownloadError(target.string() + ": " + e.what());
    }
}

void downloadUpdateList(const std::string& url, const std::filesystem::path& target) {
    // A transfer stopped by the callback comes back as a DownloadError like other failures; this
    // flag tells the two apart. A body of exactly kMaxListBytes still passes.
    bool tooLong = false;
    try {
        downloadFile(url, target, [&](uint64_t received) {
            tooLong = received > UpdateList::kMaxListBytes;
            return !tooLong;
        });
    } catch (const DownloadError&) {
        if (tooLong) {
            throw UpdateListError("update list " + url + " is longer than the " +
                                  std::to_string(UpdateList::kMaxListBytes) + " bytes a list may have");
        }
        throw;
    }
}

void downloadListedFile(const std::string& url, const std::filesystem::path& target, const UpdateFile& file,
                        const DownloadProgress& progress) {
    downloadFile(url, target, [&](uint64_t received) {
        // More than the list announced can only be wrong: stop before it fills the disk.
        return received <= file.size && (!progress || progress(received));
    });
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(target, error);
    std::string fault;
    // The callback stops only a body that is too long; one that is too short shows here. The size
    // is compared first, so a file of the wrong length is not hashed.
    if (error || size != file.size) {
        fault = "has " + std::to_string(error ? 0 : size) + " bytes, the list says " + std::to_string(file.size);
    } else if (file.sha256 && fileSha256(target) != *file.sha256) {
        fault = "does not match its SHA-256";
    }
    if (!fault.empty()) {
        // `error` is passed so that remove does not throw and hide the fault reported below.
        std::filesystem::remove(target, error);
        Log::write("%s %s", file.name.c_str(), fault.c_str());
        throw DownloadError(file.name + " " + fault);
    }
}

std::string fileSha256(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw SystemError("cannot read " + file.string(), errno);
    }
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw SystemError("SHA-256 not available", 0);
    }
    std::string block(64 * 1024, '\0');
    // The last read usually falls short and sets failbit with eofbit, yet its bytes count, so
    // gcount decides what is hashed. A file of 100000 bytes goes in as 65536 and then 34464.
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        if (in.gcount() > 0) {
            EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(in.gcount()));
        }
    }
    // The end of the file sets failbit too, so only badbit tells a read error from a normal end.
    if (in.bad()) {
        throw SystemError("cannot read " + file.string(), errno);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    // High half first: the byte 0xA7 becomes "a7".
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 0x0F]);
    }
    return text;
}

}  // namespace rurovaz::updater
