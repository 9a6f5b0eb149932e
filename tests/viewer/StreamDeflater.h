#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace rurovaz::viewer::test {

// One zlib stream across rectangles, as a server keeps it for its session; each piece ends with a sync flush.
class StreamDeflater {
public:
    explicit StreamDeflater(int level = Z_DEFAULT_COMPRESSION) { deflateInit(&stream_, level); }
    ~StreamDeflater() { deflateEnd(&stream_); }
    StreamDeflater(const StreamDeflater&) = delete;
    StreamDeflater& operator=(const StreamDeflater&) = delete;

    std::vector<uint8_t> pack(std::vector<uint8_t> data) {
        std::vector<uint8_t> out(compressBound(static_cast<uLong>(data.size())) + 64);
        stream_.next_in = data.data();
        stream_.avail_in = static_cast<uInt>(data.size());
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        deflate(&stream_, Z_SYNC_FLUSH);
        out.resize(out.size() - stream_.avail_out);
        return out;
    }

private:
    z_stream stream_{};
};

}  // namespace rurovaz::viewer::test
