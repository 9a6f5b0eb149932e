/*
 * Reads the start-up line by position: the argument vector is joined with blanks and split again,
 * so an argument that itself holds a blank counts as two words. A line that fails still yields an
 * object, with defaults or partly filled, so callers have to look at success() before using the
 * fields.
 */
#include "voice/engine/StartupType.h"

#include <limits>

#include "common/text/ParseInteger.h"

namespace rurovaz::ambrix {

namespace {

std::vector<std::string> splitOnBlanks(std::string_view text) {
    std::vector<std::string> words;
    if (text.empty()) {
        return words;
    }
    size_t start = 0;
    for (;;) {
        const size_t blank = text.find(' ', start);
        // Without a further blank, npos as the count takes the rest. A trailing blank gives one
        // last empty word, as start may equal the text's size.
        words.emplace_back(text.substr(start, blank == std::string_view::npos ? blank : blank - start));
        if (blank == std::string_view::npos) {
            return words;
        }
        start = blank + 1;
    }
}

// The enumeration value named by a one-letter word in either case, else `current`.
template <typename Enum>
Enum pick(const std::string& word, char first, char second, Enum current) {
    if (word.size() != 1) {
        return current;
    }
    // Clears the bit that separates the ASCII cases: 's' is 0x73 and becomes 0x53, 'S'.
    const char letter = static_cast<char>(word[0] & ~0x20);
    if (letter == first) {
        // Letters map by position, so each enumeration must keep the first letter's value first.
        return static_cast<Enum>(0);
    }
    if (letter == second) {
        return static_cast<Enum>(1);
    }
    return current;
}

}  // namespace

StartupType StartupType::fromArguments(const std::vector<std::string>& arguments) {
    std::string joined;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0) {
            joined += ' ';
        }
        joined += arguments[i];
    }
    return parse(joined);
}

StartupType StartupType::parse(std::string_view commandLine) {
    StartupType startup;
    const std::vector<std::string> words = splitOnBlanks(commandLine);
    if (words.size() != kWordCount) {
        return startup;
    }
    startup.connectionType_ = pick(words[0], 'S', 'C', startup.connectionType_);
    startup.moduleType_ = pick(words[1], 'R', 'P', startup.moduleType_);
    startup.functionType_ = pick(words[2], 'C', 'M', startup.functionType_);
    startup.displayType_ = pick(words[3], 'D', 'H', startup.displayType_);
    startup.qoraCid_ = words[4];
    startup.connectIp_ = words[5];
    const auto port = parseInteger(words[6]);
    // Only the 32-bit range is checked here: 70000 succeeds, and the TcpServer and TcpClient
    // constructors refuse it later.
    if (port && *port >= std::numeric_limits<int32_t>::min() && *port <= std::numeric_limits<int32_t>::max()) {
        startup.port_ = static_cast<int32_t>(*port);
        startup.success_ = true;
    }
    return startup;
}

}  // namespace rurovaz::ambrix
