// The file module's parsers of what a peer or a command line sends: headers,
// chunk headers, version-1 lines and compressed texts, version-2 blobs, list
// and entry rules, the command line and the receiving paths. Whole packets
// through the protocol objects are fuzz_tobrel_packets' job.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/core/Exception.h"
#include "filetransfer/engine/PeerPaths.h"
#include "filetransfer/engine/TextList.h"
#include "filetransfer/engine/TobrelInitialize.h"
#include "filetransfer/engine/TransferList.h"
#include "filetransfer/engine/Wire.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::tobrel;

void pureParsers(std::string_view text) {
    if (text.size() >= kPacketHeaderSize) {
        PacketHeader::decode(std::span<const uint8_t, kPacketHeaderSize>(reinterpret_cast<const uint8_t*>(text.data()),
                                                                         kPacketHeaderSize));
    }
    if (text.size() >= kChunkHeaderSize) {
        ChunkHeader::decode(std::span<const uint8_t, kChunkHeaderSize>(reinterpret_cast<const uint8_t*>(text.data()),
                                                                       kChunkHeaderSize));
    }
    for (const char separator : {' ', '|', '*'}) {
        splitList(text, separator);
    }
    parseEntry(text);
    TobrelInitialize().init(text);
    const size_t cut = text.find('\n');
    if (cut != std::string_view::npos) {
        downloadTarget("/fuzz/in", text.substr(0, cut), text.substr(cut + 1));
    }
    uploadTarget(text, "/fuzz/default");
    try {
        v1::lineText(text);
    } catch (const Exception&) {
    }
    try {
        v1::decompressed(text);
    } catch (const Exception&) {
    }
    try {
        v2::blobText(text, static_cast<uint8_t>(text.empty() ? 0 : text[0] & 1), "CP949");
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) {
        return 0;
    }
    pureParsers(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
