/*
 * Turns input events into lines of text and back, so that a record can be read while it is still
 * growing. Writing goes through formatInputEvent with a flush after each line; reading splits the
 * text at line feeds and hands each line to parseInputEvent, which rebuilds the event word by
 * word. The two directions must stay in step: a change to the format strings needs the same change
 * in the parser, or reading throws.
 */
#include "tools/agent-sim/InputRecord.h"

#include <cstdio>
#include <sstream>

#include "common/core/Exception.h"
#include "common/text/ParseInteger.h"

namespace rurovaz::agentsim {
namespace {

// A missing word, a word that is no integer and a value outside 0 to max all give nothing, so
// callers can narrow the result to the field's width without losing bits.
std::optional<int64_t> numberIn(std::istringstream& words, int64_t max) {
    std::string word;
    if (!(words >> word)) {
        return std::nullopt;
    }
    const auto value = parseInteger(word);
    if (!value || *value < 0 || *value > max) {
        return std::nullopt;
    }
    return value;
}

// Only the hexadecimal form: a decimal key symbol would read as a different key.
std::optional<uint32_t> keySymbolIn(std::istringstream& words) {
    std::string word;
    if (!(words >> word) || word.rfind("0x", 0) != 0) {
        return std::nullopt;
    }
    const std::optional<int64_t> value = parseInteger(word);
    if (!value.has_value() || value.value() < 0 || value.value() > 0xFFFFFFFFll) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value.value());
}

bool expectWord(std::istringstream& words, std::string_view expected) {
    std::string word;
    return words >> word && word == expected;
}

}  // namespace

std::string formatInputEvent(const InputEvent& event) {
    // The longest line, "pointer mask 255 x 65535 y 65535", has 32 characters and fits with room
    // to spare.
    char line[64];
    if (event.kind == InputEvent::Kind::Key) {
        std::snprintf(line, sizeof line, "key %s 0x%04x", event.down ? "down" : "up", event.keysym);
    } else {
        std::snprintf(line, sizeof line, "pointer mask %u x %u y %u", unsigned{event.mask}, unsigned{event.x},
                      unsigned{event.y});
    }
    return line;
}

std::optional<InputEvent> parseInputEvent(std::string_view line) {
    std::istringstream words{std::string(line)};
    std::string kind;
    words >> kind;
    std::optional<InputEvent> event;
    if (kind == "key") {
        std::string state;
        words >> state;
        const std::optional<uint32_t> symbol = keySymbolIn(words);
        if ((state == "down" || state == "up") && symbol) {
            event = InputEvent::key(state == "down", *symbol);
        }
    } else if (kind == "pointer") {
        // Each step runs only when the one before it succeeded, so a value in y implies that mask
        // and x hold one too.
        const bool maskWord = expectWord(words, "mask");
        const auto mask = maskWord ? numberIn(words, 0xFF) : std::nullopt;
        const auto x = mask && expectWord(words, "x") ? numberIn(words, 0xFFFF) : std::nullopt;
        const auto y = x && expectWord(words, "y") ? numberIn(words, 0xFFFF) : std::nullopt;
        if (y) {
            event =
                InputEvent::pointer(static_cast<uint8_t>(*mask), static_cast<uint16_t>(*x), static_cast<uint16_t>(*y));
        }
    }
    // Words after a complete event spoil the line: "key up 0x0063 1" gives nothing.
    std::string extra;
    if (event && words >> extra) {
        return std::nullopt;
    }
    return event;
}

std::vector<InputEvent> parseInputRecord(std::string_view text) {
    std::vector<InputEvent> events;
    size_t start = 0;
    // Text after the last line feed never enters the loop. An empty line does enter it and throws,
    // because it names no kind.
    for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const auto event = parseInputEvent(line);
        if (!event) {
            throw Exception("not an input event in the agent's record: \"" + std::string(line) + "\"");
        }
        events.push_back(*event);
    }
    return events;
}

std::vector<InputEvent> readInputRecord(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Failure to open for whatever reason reads as an empty record, not only a missing file.
    if (!in) {
        return {};
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseInputRecord(text.str());
}

std::ostream& operator<<(std::ostream& out, const InputEvent& event) { return out << formatInputEvent(event); }

InputRecordWriter::InputRecordWriter(const std::filesystem::path& file)
    : out_(file, std::ios::out | std::ios::trunc | std::ios::binary) {
    if (!out_) {
        throw Exception("cannot write the input record " + file.string());
    }
}

void InputRecordWriter::write(const InputEvent& event) {
    out_ << formatInputEvent(event) << '\n';
    out_.flush();
}

}  // namespace rurovaz::agentsim
