/*
 * Puts a tool's usage text on the stream that suits the case, through one helper that ends the
 * text with a newline if it lacks one.
 */
#include "tools/support/CommandLine.h"

#include <cstdio>
#include <string>

namespace rurovaz::tools {
namespace {

void print(std::FILE* stream, std::string_view text) {
    // A string_view need not end in a null, so its length is passed.
    std::fwrite(text.data(), 1, text.size(), stream);
    if (!text.ends_with('\n')) {
        std::fputc('\n', stream);
    }
}

}  // namespace

bool answerHelp(int argc, char** argv, std::string_view usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help") {
            print(stdout, usage);
            std::fflush(stdout);
            return true;
        }
    }
    return false;
}

int usageError(std::string_view usage, std::string_view why) {
    if (!why.empty()) {
        print(stderr, why);
    }
    print(stderr, usage);
    return 2;
}

}  // namespace rurovaz::tools
