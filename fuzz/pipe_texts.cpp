// The viewer's pipe reads whatever the other process writes, in whatever
// pieces the pipe delivers. The first byte sets the piece size; the texts cut
// from the pieces must be the texts cut from the whole, each without a zero
// byte and no longer than one block, and each must parse.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/contracts/ViewerPipe.h"

using namespace rurovaz::viewer_pipe;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t piece = size_t{data[0]} + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::vector<std::string> whole = TextSplitter().feed(bytes);
    TextSplitter splitter;
    std::vector<std::string> pieced;
    for (size_t start = 0; start < bytes.size(); start += piece) {
        for (std::string& text : splitter.feed(bytes.substr(start, piece))) {
            pieced.push_back(std::move(text));
        }
    }
    if (pieced != whole) {
        __builtin_trap();
    }
    for (const std::string& text : whole) {
        if (text.size() > kBlockSize || text.find('\0') != std::string::npos) {
            __builtin_trap();
        }
        parseRequest(text);
    }
    return 0;
}
