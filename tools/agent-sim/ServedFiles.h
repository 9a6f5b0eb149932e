#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rurovaz::agentsim {

// What the agent does wrong on purpose, for the viewer's tests of hostile input.
enum class FileMischief {
    None,
    OversizedData,  // download data declaring and carrying 8,193 bytes
    HugeErrorText,  // the download start answered with an error text of 2^32-1 declared bytes
};

struct FileOptions {
    std::filesystem::path folder;  // empty: the agent serves no files
    std::string downloadName;      // the file the agent offers when asked for a download (extension 91)
    std::string downloadPath;      // the exact path it answers with instead; empty: "C:\served\" + the name
    FileMischief mischief = FileMischief::None;
};

// The agent's side of the in-session file transfer, in one served folder: uploads are written there and downloads
// served from there, by the last component of the viewer's path only.
class ServedFiles {
public:
    // Reads exactly this many bytes of the viewer's message.
    using Read = std::function<std::vector<uint8_t>(size_t)>;

    explicit ServedFiles(FileOptions options);

    // Extension 89 (the name of a file to upload) is answered with 90 and the served folder's remote name.
    std::vector<uint8_t> uploadFolderReply() const;
    // Extension 91 is answered with 92 and the remote path of the offered file.
    std::vector<uint8_t> downloadPathReply() const;

    // A file command whose code was read: reads its body through `read`, appends it to `message` and returns the
    // reply (nothing for none). Throws ProtocolError for a body it cannot read.
    std::vector<uint8_t> handle(uint32_t code, const Read& read, std::vector<uint8_t>& message);

    // After a reply went out: the next chunk of a download is read while the viewer takes this one.
    void readAhead();

    static constexpr const char* kRemoteFolder = "C:\\served";

private:
    std::optional<std::filesystem::path> servedPath(const std::string& remotePath) const;
    std::vector<uint8_t> uploadStart(const std::string& remotePath);
    std::vector<uint8_t> downloadStart(const std::string& remotePath);
    std::vector<uint8_t> downloadChunk();

    FileOptions options_;
    std::ofstream upload_;
    std::ifstream download_;
    std::vector<uint8_t> ahead_;  // the reply with the next chunk of the download, read before it was asked for
    bool aheadRead_ = false;
};

// A file command's code and an error reply with this text.
std::vector<uint8_t> fileErrorReply(const std::string& text);

}  // namespace rurovaz::agentsim
