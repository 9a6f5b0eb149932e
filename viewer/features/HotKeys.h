#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace rurovaz::viewer {

// The operator's modifier keys held when a key went down.
struct HotKeyModifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    bool operator==(const HotKeyModifiers&) const = default;
};

// The session's hot keys: a Windows virtual-key code with exactly these modifiers held runs a command. Made at
// start-up (logs "Hot Menu Count = %d"); the caller uses them only while "UseHotKey" is on.
class HotKeys {
public:
    struct Entry {
        uint8_t virtualKey;
        HotKeyModifiers modifiers;
        uint32_t command;
    };

    HotKeys();

    std::optional<uint32_t> find(uint8_t virtualKey, HotKeyModifiers held) const;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

}  // namespace rurovaz::viewer
