/*
 * Cuts a command-line text into arguments in one pass, with one flag for open quotes and one for
 * an argument begun.
 */
#include "platform/system/CommandLine.h"

namespace rurovaz::platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view text) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;  // a quote pair alone still makes an (empty) argument
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (isBlank(c) && !quoted) {
            // Only a begun argument is stored, so a run of blanks adds nothing, while a"" b gives
            // `a` and `b`.
            if (inArgument) {
                arguments.push_back(std::move(current));
                current.clear();
                inArgument = false;
            }
        } else {
            current.push_back(c);
            inArgument = true;
        }
    }
    // The last argument has no blank after it; an unclosed quote simply runs to the end.
    if (inArgument) {
        arguments.push_back(std::move(current));
    }
    return arguments;
}

}  // namespace rurovaz::platform
