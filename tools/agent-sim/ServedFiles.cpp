/*
 * Answers a viewer's file transfer commands from one local folder, with at most one upload and one
 * download open at a time. handle gets a command code that was already read, takes the body
 * through the caller's function and returns the reply. The open streams carry the state between
 * commands: a start opens the file, and the data commands work on it until the transfer ends.
 * readAhead may prepare the next download chunk between commands; downloadChunk calls it as well,
 * so preparing early is optional.
 */
#include "tools/agent-sim/ServedFiles.h"

#include "common/core/Exception.h"
#include "tools/agent-sim/WireBytes.h"

namespace rurovaz::agentsim {
namespace {

using wire::put32;
using wire::put32le;

// The largest piece accepted in an upload, and the only size accepted in a download request.
constexpr uint32_t kChunk = 8192;
constexpr uint32_t kMaxPath = 4096;

// Most significant byte first, so 00 00 20 00 is 8192. The vector must hold at least four bytes.
uint32_t get32(const std::vector<uint8_t>& bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

std::vector<uint8_t> code(uint32_t value) {
    std::vector<uint8_t> out;
    put32(out, value);
    return out;
}

std::vector<uint8_t> extensionText(uint8_t subtype, const std::string& text) {
    std::vector<uint8_t> out{100, subtype};
    put32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

}  // namespace

std::vector<uint8_t> fileErrorReply(const std::string& text) {
    std::vector<uint8_t> out = code(0xFC000119);
    put32(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

ServedFiles::ServedFiles(FileOptions options) : options_(std::move(options)) {}

std::vector<uint8_t> ServedFiles::uploadFolderReply() const { return extensionText(90, kRemoteFolder); }

std::vector<uint8_t> ServedFiles::downloadPathReply() const {
    const std::string path = options_.downloadPath.empty() ? std::string(kRemoteFolder) + "\\" + options_.downloadName
                                                           : options_.downloadPath;
    return extensionText(92, path);
}

std::optional<std::filesystem::path> ServedFiles::servedPath(const std::string& remotePath) const {
    // Either kind of slash ends the folder part: "C:\served\a.txt" and "x/a.txt" both give
    // "a.txt". A path ending in a slash leaves an empty name, which is refused.
    const size_t separator = remotePath.find_last_of("\\/");
    const std::string name = separator == std::string::npos ? remotePath : remotePath.substr(separator + 1);
    // "." and ".." would name the folder itself or its parent, and a zero byte would cut the name
    // short once it is passed on as a C string.
    if (options_.folder.empty() || name.empty() || name == "." || name == ".." ||
        name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return options_.folder / name;
}

std::vector<uint8_t> ServedFiles::handle(uint32_t command, const Read& read, std::vector<uint8_t>& message) {
    auto take = [&](size_t count) {
        std::vector<uint8_t> bytes = read(count);
        message.insert(message.end(), bytes.begin(), bytes.end());
        return bytes;
    };
    auto takePath = [&] {
        const uint32_t length = get32(take(4));
        // Checked before the path is read, so a huge declared length is never asked of the reader.
        if (length > kMaxPath) {
            throw ProtocolError("file path of " + std::to_string(length) + " bytes");
        }
        const std::vector<uint8_t> path = take(length);
        return std::string(path.begin(), path.end());
    };
    switch (command) {
        case 0xFC000106: {
            const std::string path = takePath();
            // These bytes are not used, but they have to be consumed so that the next message is
            // read from its first byte.
            take(9);
            return uploadStart(path);
        }
        case 0xFC000108: {
            take(1);
            const uint32_t size = get32(take(4));
            const uint32_t again = get32(take(4));
            // The size comes twice and both copies must agree. Zero passes and writes nothing.
            if (size != again || size > kChunk) {
                throw ProtocolError("upload data of " + std::to_string(size) + "/" + std::to_string(again) + " bytes");
            }
            const std::vector<uint8_t> data = take(size);
            if (upload_.is_open()) {
                upload_.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
            }
            return code(0xFC000109);
        }
        case 0xFC00010A:
            take(10);
            upload_.close();
            return code(0xFC00010B);
        case 0xFC00010C: {
            const std::string path = takePath();
            take(8);
            return downloadStart(path);
        }
        case 0xFC00010E: {
            take(1);
            const uint32_t asked = get32(take(4));
            if (asked != kChunk) {
                throw ProtocolError("download data request for " + std::to_string(asked) + " bytes");
            }
            return downloadChunk();
        }
        default:
            throw ProtocolError("file command " + std::to_string(command) + " not understood");
    }
}

std::vector<uint8_t> ServedFiles::uploadStart(const std::string& remotePath) {
    const std::optional<std::filesystem::path> target = servedPath(remotePath);
    // open fails on a stream that is still open, so an unfinished upload is closed first. Closing
    // a stream that was not open sets its fail bit, which a successful open clears again.
    upload_.close();
    if (!target) {
        return fileErrorReply("upload path refused");
    }
    upload_.open(*target, std::ios::binary | std::ios::trunc);
    if (!upload_) {
        return fileErrorReply("upload file not created");
    }
    return code(0xFC000107);
}

std::vector<uint8_t> ServedFiles::downloadStart(const std::string& remotePath) {
    if (options_.mischief == FileMischief::HugeErrorText) {
        std::vector<uint8_t> reply = code(0xFC000119);
        put32(reply, 0xFFFFFFFF);
        return reply;
    }
    const std::optional<std::filesystem::path> source = servedPath(remotePath);
    download_.close();
    download_.clear();
    // Forgets a chunk prepared for the previous download; otherwise the first data reply would
    // carry bytes of the old file.
    aheadRead_ = false;
    std::error_code error;
    if (!source || !std::filesystem::is_regular_file(*source, error)) {
        return fileErrorReply("file not found");
    }
    download_.open(*source, std::ios::binary);
    const uintmax_t size = std::filesystem::file_size(*source, error);
    std::vector<uint8_t> reply = code(0xFC00010D);
    // Rounds up to whole chunks: 8192 bytes are 1 chunk, 8193 are 2 and an empty file has 0.
    put32le(reply, static_cast<uint32_t>((size + kChunk - 1) / kChunk));
    return reply;
}

void ServedFiles::readAhead() {
    // A chunk that was prepared but not yet taken stays; reading again would skip it.
    if (aheadRead_ || !download_.is_open()) {
        return;
    }
    // The reply itself, code and length in front of the chunk, so that answering copies nothing.
    constexpr size_t kHeader = 8;
    ahead_.clear();
    put32(ahead_, 0xFC00010F);
    // Makes room for a full chunk, then shrinks to what the read delivered, since the last chunk
    // is usually shorter.
    ahead_.resize(kHeader + kChunk);
    download_.read(reinterpret_cast<char*>(ahead_.data() + kHeader), static_cast<std::streamsize>(kChunk));
    const auto got = static_cast<uint32_t>(download_.gcount());
    ahead_.resize(kHeader + got);
    // Least significant byte first, unlike the lengths get32 reads: 8192 goes out as 00 20 00 00.
    for (size_t i = 0; i < 4; ++i) {
        ahead_[4 + i] = static_cast<uint8_t>(got >> (8 * i));
    }
    aheadRead_ = true;
}

std::vector<uint8_t> ServedFiles::downloadChunk() {
    if (options_.mischief == FileMischief::OversizedData) {
        std::vector<uint8_t> reply = code(0xFC00010F);
        put32le(reply, kChunk + 1);
        reply.insert(reply.end(), kChunk + 1, 'X');
        return reply;
    }
    readAhead();
    aheadRead_ = false;
    // A bare header means that the read found no more data. A file of 8193 bytes gives chunks of
    // 8192 and 1, and the third request ends up here.
    if (ahead_.size() <= 8) {  // the file is done: its end, and again for any later request
        download_.close();
        ahead_.clear();
        return code(0xFC000110);
    }
    return std::move(ahead_);
}

}  // namespace rurovaz::agentsim
