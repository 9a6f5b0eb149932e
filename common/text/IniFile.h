#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/Exception.h"

namespace rurovaz {

// A section, key or value that cannot be written as one line of an INI file.
class IniError : public Exception {
public:
    using Exception::Exception;
};

// One section's keys and values, looked up as IniFile looks them up (ASCII case
// ignored, the first of a key given twice wins) but without walking the lines:
// for readers of many numbered keys (ID0..IDn, file1..filen), which would
// otherwise take a walk of the whole file per key.
class IniSection {
public:
    std::optional<std::string> find(std::string_view key) const;
    std::string read(std::string_view key, std::string_view defaultValue) const;
    int64_t readInt(std::string_view key, int64_t defaultValue) const;
    // The values of the numbered keys `prefix`0 .. `prefix`(end - 1), by number, each
    // number written as std::to_string writes it ("ID7", not "ID07"); the missing
    // numbers are left out. Takes time by the keys the section has, not by `end`.
    std::vector<std::pair<size_t, std::string>> numbered(std::string_view prefix, size_t end) const;

private:
    friend class IniFile;
    std::unordered_map<std::string, std::string> values_;  // lower-case key -> value
};

// An INI file that behaves like a Windows profile file: sections and keys match
// without regard to ASCII case; a key is the text before the line's first '='
// with its surrounding blanks trimmed; the value is everything after that '='
// as it stands (only a trailing '\r' is dropped); lines whose first non-blank
// character is ';' or '#' are comments; a key given twice: the first wins.
// Sections of the same name are one section. Lines before the first section
// belong to none. Every line is kept, so a file written back keeps its
// comments and order. UTF-8 byte-order marks before the first line are
// skipped and not written back.
class IniFile {
public:
    static IniFile parse(std::string_view text);
    // A missing file is an empty store; an unreadable one throws SystemError naming the file.
    static IniFile load(const std::filesystem::path& file);

    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    std::string read(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    // Decimal or 0x-hex; absent or malformed gives the default.
    int64_t readInt(std::string_view section, std::string_view key, int64_t defaultValue) const;
    // Every key of the section at once, for many lookups.
    IniSection section(std::string_view name) const;

    // Replaces the first matching key in place, else adds the key after the
    // section's last key, else appends the section at the end. Throws IniError
    // for a line break in any part, '=' in the key or ']' in the section.
    void write(std::string_view section, std::string_view key, std::string_view value);

    // Names as first spelled, in file order, each once.
    std::vector<std::string> sections() const;
    std::vector<std::string> keys(std::string_view section) const;

    // Every line followed by the line ending the parsed text used ("\n" when it had none).
    std::string toText() const;
    // Writes beside the file, then renames it into place.
    void save(const std::filesystem::path& file) const;

private:
    struct Line {
        enum class Kind { Other, Section, Key };
        std::string text;  // without its line ending
        Kind kind = Kind::Other;
        std::string name;  // the section's or the key's name
    };

    static Line classify(std::string text);
    // Calls visit(index, line) for every key line of the section, in order,
    // until it returns false.
    template <typename Visit>
    void forEachKeyLine(std::string_view section, Visit visit) const;
    // The line of the first matching key.
    std::optional<size_t> findKeyLine(std::string_view section, std::string_view key) const;

    std::vector<Line> lines_;
    std::string lineEnding_ = "\n";
};

}  // namespace rurovaz
