/*
 * Holds an INI file as a list of lines, each with its text, so comments and unrecognised lines
 * survive an edit. parse() lets classify() tag each line, and lookups by key walk the list through
 * forEachKeyLine(), which treats repeated headers of one name as a single section. Nothing is
 * indexed, so a find() scans from the top; section() copies one section into an IniSection for
 * repeated lookups. write() changes only the lines in memory, and save() puts them on disk by
 * replacing the file.
 */
#include "common/text/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "common/text/ParseInteger.h"

namespace rurovaz {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Returns a view into the caller's text, which must outlive it. Once a non-blank is found, the
// search from the back must succeed too, so the length cannot wrap.
std::string_view trim(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Folds A to Z only; other bytes, such as those of UTF-8 names, must match exactly.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The size test must come first, since std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::string lowerCase(std::string_view text) {
    std::string lower(text.size(), '\0');
    std::transform(text.begin(), text.end(), lower.begin(), lowerAscii);
    return lower;
}

// A key line's value: everything after its first '='.
std::string valueOf(const std::string& keyLine) { return keyLine.substr(keyLine.find('=') + 1); }

// Absent text and text that is not a number both give the default.
int64_t integerOr(const std::optional<std::string>& text, int64_t defaultValue) {
    const std::optional<int64_t> value = text ? parseInteger(*text) : std::nullopt;
    return value.value_or(defaultValue);
}

// The number that std::to_string writes as `digits`: no sign, no leading zero, at
// most 18 digits (far beyond any count a file may give, and no overflow).
std::optional<size_t> canonicalNumber(std::string_view digits) {
    // all_of is true for an empty range, hence the separate empty test below. "0" and "10" pass,
    // "07" does not, so no two spellings share a number.
    const bool allDigits = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits.empty() || digits.size() > 18 || !allDigits || (digits.size() > 1 && digits.front() == '0')) {
        return std::nullopt;
    }
    size_t number = 0;
    for (const char c : digits) {
        number = number * 10 + static_cast<size_t>(c - '0');
    }
    return number;
}

// Names in first-seen order, each once without regard to ASCII case. The lower-case
// set keeps listing linear: a file of thousands of keys is read from outside.
class NamesOnce {
public:
    void add(const std::string& name) {
        // insert() reports true only for a new name, so the first spelling is the one listed:
        // "Port" then "PORT" gives "Port".
        if (seen_.insert(lowerCase(name)).second) {
            names_.push_back(name);
        }
    }
    std::vector<std::string> take() { return std::move(names_); }

private:
    std::vector<std::string> names_;
    std::unordered_set<std::string> seen_;
};

// The error number comes in by value because building the message may overwrite errno.
[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& file, int errorNumber) {
    throw SystemError(std::string(what) + " " + file.string() + ": " + std::strerror(errorNumber), errorNumber);
}

}  // namespace

IniFile::Line IniFile::classify(std::string text) {
    Line line;
    const std::string_view content = trim(text);
    if (!content.empty() && content.front() == '[') {
        const size_t close = content.find(']');
        line.kind = Line::Kind::Section;
        // Text after the ']' is ignored, and without a ']' the rest of the line is the name: "[ a
        // ] x" and "[a" both name section "a".
        line.name = trim(content.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    } else if (!content.empty() && content.front() != ';' && content.front() != '#') {
        const size_t equals = content.find('=');
        if (equals != std::string_view::npos) {
            line.kind = Line::Kind::Key;
            line.name = trim(content.substr(0, equals));
        }
    }
    // Moved last, because `content` is a view into `text`.
    line.text = std::move(text);
    return line;
}

IniFile IniFile::parse(std::string_view text) {
    IniFile ini;
    // Every mark, not only the first: toText() writes none, so a second mark would
    // otherwise begin the first line when the text is read again, and change it.
    while (text.starts_with(kUtf8Bom)) {
        text.remove_prefix(kUtf8Bom.size());
    }
    // The first line break decides for the whole file, so toText() writes mixed endings back as
    // one kind.
    const size_t firstBreak = text.find('\n');
    if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') {
        ini.lineEnding_ = "\r\n";
    }
    ini.lines_.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    while (!text.empty()) {
        const size_t lineEnd = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, lineEnd);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        ini.lines_.push_back(classify(std::string(line)));
        // The min() covers a last line without a break: of "b=2" lineEnd is 3, and 3 characters
        // are dropped, not 4. A final break adds no empty line.
        text.remove_prefix(std::min(lineEnd + 1, text.size()));
    }
    return ini;
}

IniFile IniFile::load(const std::filesystem::path& file) {
    std::unique_ptr<FILE, int (*)(FILE*)> stream(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!stream) {
        // A missing file is an empty INI, not an error, so callers can fill it and save() creates
        // it.
        if (errno == ENOENT) {
            return IniFile();
        }
        throwFileError("cannot open INI file", file, errno);
    }
    std::string text;
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream.get())) > 0) {
        text.append(chunk, got);
    }
    // fread() returns 0 both at the end and on failure; only ferror() tells them apart.
    if (std::ferror(stream.get())) {
        throwFileError("cannot read INI file", file, errno);
    }
    return parse(text);
}

// Calls visit(index, line) for the section's key lines in file order until it returns false. Key
// lines above the first header belong to no section and are not visited.
template <typename Visit>
void IniFile::forEachKeyLine(std::string_view section, Visit visit) const {
    bool inSection = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (line.kind == Line::Kind::Section) {
            inSection = equalsIgnoringCase(line.name, section);
        } else if (inSection && line.kind == Line::Kind::Key && !visit(i, line)) {
            return;
        }
    }
}

std::optional<size_t> IniFile::findKeyLine(std::string_view section, std::string_view key) const {
    std::optional<size_t> found;
    forEachKeyLine(section, [&](size_t index, const Line& line) {
        if (equalsIgnoringCase(line.name, key)) {
            found = index;
        }
        // Stops at the first match, so of duplicate keys the earliest wins.
        return !found;
    });
    return found;
}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const {
    const std::optional<size_t> index = findKeyLine(section, key);
    if (!index) {
        return std::nullopt;
    }
    // Cut from the raw line, so blanks around the value stay: "k = v" gives " v", although the
    // name was trimmed.
    return valueOf(lines_[*index].text);
}

std::string IniFile::read(std::string_view section, std::string_view key, std::string_view defaultValue) const {
    return find(section, key).value_or(std::string(defaultValue));
}

int64_t IniFile::readInt(std::string_view section, std::string_view key, int64_t defaultValue) const {
    return integerOr(find(section, key), defaultValue);
}

IniSection IniFile::section(std::string_view name) const {
    IniSection section;
    forEachKeyLine(name, [&section](size_t, const Line& line) {
        // try_emplace keeps the first of duplicate keys, in agreement with findKeyLine(). Keys are
        // stored in lower case, which is why IniSection::find() lowers its argument.
        section.values_.try_emplace(lowerCase(line.name), valueOf(line.text));
        return true;
    });
    return section;
}

std::optional<std::string> IniSection::find(std::string_view key) const {
    const auto found = values_.find(lowerCase(key));
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::string IniSection::read(std::string_view key, std::string_view defaultValue) const {
    return find(key).value_or(std::string(defaultValue));
}

int64_t IniSection::readInt(std::string_view key, int64_t defaultValue) const {
    return integerOr(find(key), defaultValue);
}

// `end` is exclusive. With prefix "Item" and end 10, item2 is returned, while item12 is too large
// and item02 is not canonical.
std::vector<std::pair<size_t, std::string>> IniSection::numbered(std::string_view prefix, size_t end) const {
    const std::string lowerPrefix = lowerCase(prefix);
    std::vector<std::pair<size_t, std::string>> found;
    for (const auto& [key, value] : values_) {
        if (!key.starts_with(lowerPrefix)) {
            continue;
        }
        const std::string_view digits = std::string_view(key).substr(lowerPrefix.size());
        const std::optional<size_t> number = canonicalNumber(digits);
        if (number && *number < end) {
            found.emplace_back(*number, value);
        }
    }
    // Pairs sort by number first, so 2 comes before 10, which text order would reverse.
    std::sort(found.begin(), found.end());
    return found;
}

// Replaces the first matching key line, else adds one after the section's last key, else right
// below its header, else in a new section at the end.
void IniFile::write(std::string_view section, std::string_view key, std::string_view value) {
    const auto hasBreak = [](std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; };
    // Each of these would read back differently: a break splits the line, a '=' shortens the key,
    // a ']' shortens the section name. Checked before any change, so a throw leaves the lines as
    // they were.
    if (hasBreak(section) || hasBreak(key) || hasBreak(value) || key.find('=') != std::string_view::npos ||
        section.find(']') != std::string_view::npos) {
        throw IniError("INI entry [" + std::string(section) + "] " + std::string(key) +
                       " cannot be written as one line");
    }

    if (const std::optional<size_t> index = findKeyLine(section, key)) {
        // Keeps the key's spelling from the file but not its spacing: writing 2 to "port" turns
        // "Port = 1" into "Port=2".
        lines_[*index] = classify(lines_[*index].name + "=" + std::string(value));
        return;
    }
    Line entry = classify(std::string(key) + "=" + std::string(value));

    // Ends as the section's last key line, which may lie under a repeated header further down.
    std::optional<size_t> insertAfter;
    forEachKeyLine(section, [&insertAfter](size_t index, const Line&) {
        insertAfter = index;
        return true;
    });
    // The section has no keys yet, but its header may exist.
    if (!insertAfter) {
        const auto header = std::find_if(lines_.begin(), lines_.end(), [section](const Line& line) {
            return line.kind == Line::Kind::Section && equalsIgnoringCase(line.name, section);
        });
        if (header != lines_.end()) {
            insertAfter = static_cast<size_t>(header - lines_.begin());
        }
    }
    if (insertAfter) {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insertAfter + 1), std::move(entry));
        return;
    }

    // A new section goes at the end, set apart by one empty line.
    if (!lines_.empty() && !lines_.back().text.empty()) {
        lines_.push_back(classify(""));
    }
    lines_.push_back(classify("[" + std::string(section) + "]"));
    lines_.push_back(std::move(entry));
}

std::vector<std::string> IniFile::sections() const {
    NamesOnce names;
    for (const Line& line : lines_) {
        if (line.kind == Line::Kind::Section) {
            names.add(line.name);
        }
    }
    return names.take();
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    NamesOnce names;
    forEachKeyLine(section, [&names](size_t, const Line& line) {
        names.add(line.name);
        return true;
    });
    return names.take();
}

// Each line gets an ending, the last one included, so a file that lacked the final break gains
// one.
std::string IniFile::toText() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.text;
        text += lineEnding_;
    }
    return text;
}

// Writes a temporary file beside the target and renames it over the target, so a failed write
// leaves the old file in place.
void IniFile::save(const std::filesystem::path& file) const {
    const std::filesystem::path temporary = file.string() + ".tmp";
    const std::string text = toText();

    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        throwFileError("cannot write INI file", file, errno);
    }
    size_t written = 0;
    int failure = 0;
    while (written < text.size() && failure == 0) {
        // write() may take only part of the text, so the loop continues from what was accepted. An
        // EINTR leaves `failure` at 0 and tries again.
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            // A return of 0 sets no errno, so EIO stands in and ends the loop.
            failure = n == 0 ? EIO : errno;
        }
    }
    // The data must reach the disk before the rename, or a crash could leave the file's name on
    // incomplete contents.
    if (failure == 0 && ::fsync(fd) != 0) {
        failure = errno;
    }
    // Closes even after a failure, but the earlier error stays the one reported.
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && std::rename(temporary.c_str(), file.c_str()) != 0) {
        failure = errno;
    }
    // `failure` holds its own copy of the error, so the unlink cannot change what is reported.
    if (failure != 0) {
        ::unlink(temporary.c_str());
        throwFileError("cannot write INI file", file, failure);
    }
}

}  // namespace rurovaz
