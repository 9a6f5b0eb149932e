/*
 * Turns the service's INI file into one checked ServiceSettings value. load() parses the file,
 * then pulls the fields through a SettingsReader whose getters build on each other: text() refuses
 * absent and empty values, fixedText() and number() add shape and range, and word() and port()
 * narrow number(). The first bad field throws SettingsError, so a caller gets a completely filled
 * value or none. locate() only picks the path and does not look at the disk.
 */
#include "common/settings/ServiceSettings.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "common/text/CodePage.h"
#include "common/text/IniFile.h"
#include "common/text/ParseInteger.h"

namespace rurovaz {
namespace {

// Fixed bounds keep the test independent of the locale. Bytes from 0x80 up fail whether char is
// signed (negative, below 0x20) or unsigned (above 0x7E).
bool isPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

// Reads one file's keys, turning every gap or malformed value into a
// SettingsError that names the file, the section and the key.
class SettingsReader {
public:
    SettingsReader(const std::filesystem::path& file, IniFile ini) : file_(file), ini_(std::move(ini)) {}

    [[noreturn]] void fail(std::string_view section, std::string_view key, std::string_view problem) const {
        throw SettingsError("service settings " + file_.string() + ": [" + std::string(section) + "] " +
                            std::string(key) + " " + std::string(problem));
    }

    std::string text(std::string_view section, std::string_view key) const {
        std::optional<std::string> value = ini_.find(section, key);
        if (!value) {
            fail(section, key, "is missing");
        }
        if (value->empty()) {
            fail(section, key, "is empty");
        }
        return *value;
    }

    // Printable ASCII of an exact length; `lastChar` 0 means any.
    std::string fixedText(std::string_view section, std::string_view key, size_t length, char lastChar = 0) const {
        // Blanks after the '=' belong to the value and count towards the length: "cipher = "
        // followed by 20 characters arrives as 21 and is refused.
        std::string value = text(section, key);
        // back() needs a non-empty string, which text() guarantees by failing on an empty value.
        if (value.size() != length || (lastChar != 0 && value.back() != lastChar)) {
            std::string shape = "must be " + std::to_string(length) + " characters";
            if (lastChar != 0) {
                shape += " ending in '" + std::string(1, lastChar) + "'";
            }
            fail(section, key, shape);
        }
        if (!std::all_of(value.begin(), value.end(), isPrintableAscii)) {
            fail(section, key, "must be printable ASCII");
        }
        return value;
    }

    // Both bounds are inclusive. `range` is only the wording for the error message, so it must be
    // kept in step with min and max by hand.
    int64_t number(std::string_view section, std::string_view key, int64_t min, int64_t max,
                   std::string_view range) const {
        const std::optional<int64_t> value = parseInteger(text(section, key));
        // Unparsable text and a number out of bounds give the same message; a missing or empty
        // value has already been reported by text().
        if (!value || *value < min || *value > max) {
            fail(section, key, "must be " + std::string(range) + " (decimal or 0x-hex)");
        }
        return *value;
    }

    uint32_t word(std::string_view section, std::string_view key) const {
        // The cast loses nothing because number() has already limited the value to 32 bits.
        return static_cast<uint32_t>(
            number(section, key, 0, std::numeric_limits<uint32_t>::max(), "a 32-bit unsigned number"));
    }

    uint16_t port(std::string_view key) const {
        return static_cast<uint16_t>(number("ports", key, 1, 65535, "a port from 1 to 65535"));
    }

    GeneratorConstants generator(std::string_view name) const {
        const std::string prefix(name);
        // The order must match the fields of GeneratorConstants: state, addend, multiplier. For
        // "length" the keys read are length_state, length_addend and length_multiplier.
        return {word("cipher", prefix + "_state"), word("cipher", prefix + "_addend"),
                word("cipher", prefix + "_multiplier")};
    }

private:
    // Held by reference, so the path must outlive the reader; in load() it is the caller's
    // argument, which does.
    const std::filesystem::path& file_;
    IniFile ini_;
};

constexpr size_t kKeyLength = 20;
constexpr size_t kMarkerLength = 20;
constexpr size_t kKindMarkerLength = 21;
constexpr size_t kListenTokenLength = 17;

}  // namespace

ServiceSettings ServiceSettings::load(const std::filesystem::path& file) {
    const std::string prefix = "service settings " + file.string() + ": ";
    std::error_code error;
    // IniFile::load() returns an empty INI for a missing file, which would surface as a missing
    // first key; this check gives the real cause. With the error_code overload a failed lookup
    // yields false instead of throwing.
    if (!std::filesystem::exists(file, error)) {
        throw SettingsError(prefix + "file not found");
    }
    IniFile ini;
    try {
        ini = IniFile::load(file);
    } catch (const SystemError& failure) {
        // Rethrown as SettingsError so that an unreadable file reaches the caller as the same type
        // as a bad key.
        throw SettingsError(prefix + failure.message());
    }
    const SettingsReader reader(file, std::move(ini));

    ServiceSettings settings;
    settings.cipher.key = reader.fixedText("keys", "cipher", kKeyLength);
    settings.scramblerKey = reader.fixedText("keys", "scrambler", kKeyLength);

    settings.markers.start = reader.fixedText("markers", "start", kMarkerLength);
    settings.markers.startV = reader.fixedText("markers", "start_v", kKindMarkerLength, 'V');
    settings.markers.startS = reader.fixedText("markers", "start_s", kKindMarkerLength, 'S');
    settings.markers.end = reader.fixedText("markers", "end", kMarkerLength);

    settings.cipher.length = reader.generator("length");
    settings.cipher.check = reader.generator("check");
    settings.cipher.padding = reader.generator("padding");
    settings.cipher.stream = reader.generator("stream");
    settings.cipher.paddingSeed = reader.word("cipher", "padding_seed");

    settings.listenToken = reader.fixedText("listen", "token", kListenTokenLength);

    settings.gatewayServer = reader.text("servers", "gateway");
    settings.webServer = reader.text("servers", "web");
    settings.reportServer = reader.text("servers", "report");

    settings.ports.gateway = reader.port("gateway");
    settings.ports.main = reader.port("main");
    settings.ports.agent = reader.port("agent");
    settings.ports.file = reader.port("file");
    settings.ports.sound = reader.port("sound");

    settings.codePage = reader.text("text", "codepage");
    try {
        // Even an empty text opens the iconv conversion, and that throws for an unknown name. A
        // wrong code page thus fails at load, not at the first conversion.
        codepage::toLegacy("", settings.codePage);
    } catch (const CodePageError&) {
        reader.fail("text", "codepage", "must name a code page that iconv knows");
    }
    settings.wmvEncoder = reader.text("movie", "wmv_encoder");
    return settings;
}

std::filesystem::path ServiceSettings::locate(const std::filesystem::path& programFolder) {
    const char* chosen = std::getenv("RUROVAZ_SERVICE_INI");
    // A variable that is set but empty counts as not set.
    if (chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    return programFolder / "service.ini";
}

}  // namespace rurovaz
