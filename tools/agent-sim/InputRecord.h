#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// The agent's record of the operator's input: one line per KeyEvent or
// PointerEvent it received, in arrival order, so a test compares what reached
// the agent with what it meant to send:
//
//   key down 0xffe3
//   key up 0x0063
//   pointer mask 8 x 10 y 10
//
// The key symbol is the whole 32-bit field in lower-case hexadecimal, at least
// four digits; mask, x and y are decimal.
namespace rurovaz::agentsim {

struct InputEvent {
    enum class Kind { Key, Pointer };

    Kind kind = Kind::Key;
    bool down = false;    // Key
    uint32_t keysym = 0;  // Key
    uint8_t mask = 0;     // Pointer: button bits
    uint16_t x = 0;       // Pointer
    uint16_t y = 0;       // Pointer

    static InputEvent key(bool down, uint32_t keysym) { return {.kind = Kind::Key, .down = down, .keysym = keysym}; }
    static InputEvent pointer(uint8_t mask, uint16_t x, uint16_t y) {
        return {.kind = Kind::Pointer, .mask = mask, .x = x, .y = y};
    }

    bool operator==(const InputEvent&) const = default;
};

// The event's line, without its line end.
std::string formatInputEvent(const InputEvent& event);

// One line back into its event; nothing when the line is not one.
std::optional<InputEvent> parseInputEvent(std::string_view line);

// Every complete line of a record. A last line without its line end is still
// being written and is left out. Throws Exception naming a line that is not an event.
std::vector<InputEvent> parseInputRecord(std::string_view text);

// The record in `file` as far as it is written; empty while the file does not exist.
std::vector<InputEvent> readInputRecord(const std::filesystem::path& file);

// So test failures print events as their lines.
std::ostream& operator<<(std::ostream& out, const InputEvent& event);

// Writes the record, each line flushed as it is written, so a test reading the
// file while the session runs sees every event as soon as it arrived.
class InputRecordWriter {
public:
    // Throws Exception when the file cannot be created.
    explicit InputRecordWriter(const std::filesystem::path& file);

    void write(const InputEvent& event);

private:
    std::ofstream out_;
};

}  // namespace rurovaz::agentsim
