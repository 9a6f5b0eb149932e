// The file module's skin as it lies beside the program: the input is read both as a
// skin archive (ZIP, its "main.xml" parsed) and as a "main.xml" by itself, by its
// byte-order mark or in the system code page.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <QByteArray>

#include "filetransfer/ui/FileSrv.h"
#include "filetransfer/ui/SkinDocument.h"

namespace {

using namespace rurovaz::tobrel;

void parse(const QByteArray& bytes) {
    try {
        parseSkinDocument(bytes, "CP949");
    } catch (const SkinDocumentError&) {
    }
}

const std::filesystem::path& archivePath() {
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("fuzz_skin_archive_" + std::to_string(getpid()) + ".jar");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    parse(bytes);
    std::ofstream(archivePath(), std::ios::binary | std::ios::trunc).write(bytes.constData(), bytes.size());
    try {
        const TFileSrv archive(archivePath(), TFileSrv::Mode::Read);
        if (const auto xml = archive.GetBuffer("main.xml")) parse(*xml);
    } catch (const SkinArchiveError&) {
    }
    std::filesystem::remove(archivePath());
    return 0;
}
