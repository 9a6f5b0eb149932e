// The file module's skin as it lies beside the program: the input is read both as a
// skin archive (ZIP, its "main.xml" parsed) and as a "main.xml" by itself, by its
// byte-order mark or in the system code page.
#include <cstddef>
#include <cstdint>

#include <QByteArray>

#include "filetransfer/ui/FileSrv.h"
#include "filetransfer/ui/SkinDocument.h"
#include "fuzz/support/ScratchFolder.h"

namespace {

using namespace rurovaz::tobrel;

void parse(const QByteArray& bytes) {
    try {
        parseSkinDocument(bytes, "CP949");
    } catch (const SkinDocumentError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    parse(bytes);
    static const rurovaz::fuzz::ScratchFolder folder("fuzz_skin_archive");
    try {
        const TFileSrv archive(folder.write("TobrelE.jar", data, size), TFileSrv::Mode::Read);
        if (const auto xml = archive.GetBuffer("main.xml")) parse(*xml);
    } catch (const SkinArchiveError&) {
    }
    return 0;
}
