// handover: writes and reads the hand-over file that the launcher leaves the
// viewer, for tests and by hand.
//
//   handover write [--seeds S1,S2,S3,S4,S5] --text TEXT [FILE]
//   handover read [FILE]
//
// Without FILE: the file where the launcher leaves it for the viewer, in the
// common application-data folder. Seeds are decimal or 0x-hex 32-bit numbers;
// without --seeds they are random.
// Any failure prints one line on stderr and exits with 1.

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/cipher/HandOverFile.h"
#include "common/contracts/HandOverPlace.h"
#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "platform/system/Folders.h"
#include "platform/system/ProgramFolder.h"
#include "tools/support/CommandLine.h"

namespace rurovaz {
namespace {

// Serves both the --help answer and the tail of each UsageError.
constexpr const char* kUsage =
    "usage: handover write [--seeds S1,S2,S3,S4,S5] --text TEXT [FILE] | handover read [FILE]";

// Appends the usage line to the message, so the single catch in main prints the reason and the
// right call together.
class UsageError : public Exception {
public:
    explicit UsageError(const std::string& message) : Exception(message + " (" + kUsage + ")") {}
};

// Accepts the text as a whole or not at all: from_chars has to stop exactly at the end, so "12x"
// fails, and so does 4294967296, which no longer fits 32 bits. from_chars does not know the 0x
// prefix, hence it is cut off first: "0x1F" leaves "1F" in base 16, which is 31, and a bare "0x"
// leaves nothing and is refused.
uint32_t parseSeed(std::string_view text) {
    int base = 10;
    std::string_view digits = text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        base = 16;
        digits.remove_prefix(2);
    }
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        throw UsageError("seed \"" + std::string(text) + "\" is not a 32-bit decimal or 0x-hex number");
    }
    return value;
}

// Cuts at each comma and leaves the judging of the pieces to parseSeed. An empty piece is not
// skipped, so "1,,3" or a comma at the end is an error.
CipherSeeds parseSeeds(std::string_view text) {
    std::vector<uint32_t> values;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // For the last piece comma is npos, which as a length means the rest of the text. With
        // "7,8" the calls are substr(0, 1) and then substr(2, npos).
        values.push_back(parseSeed(text.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    if (values.size() != 5) {
        throw UsageError("--seeds needs exactly five seeds, got " + std::to_string(values.size()));
    }
    return CipherSeeds{values[0], values[1], values[2], values[3], values[4]};
}

CipherSeeds randomSeeds() {
    std::random_device random;
    return CipherSeeds{random(), random(), random(), random(), random()};
}

// As parseCommand returns it, text is set whenever write is true and file is filled in; empty
// seeds stand for random ones.
struct Command {
    bool write = false;
    std::optional<CipherSeeds> seeds;
    std::optional<std::string> text;
    std::filesystem::path file;
};

Command parseCommand(const std::vector<std::string_view>& args) {
    if (args.empty() || (args[0] != "write" && args[0] != "read")) {
        throw UsageError(args.empty() ? "missing command" : "unknown command \"" + std::string(args[0]) + "\"");
    }
    Command command;
    command.write = args[0] == "write";
    std::vector<std::string_view> files;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Only write has options with values, so "read --text x" falls through to the unknown
        // option error.
        const bool takesValue = command.write && (arg == "--seeds" || arg == "--text");
        if (takesValue && i + 1 == args.size()) {
            throw UsageError(std::string(arg) + " needs a value");
        }
        if (takesValue && arg == "--seeds") {
            command.seeds = parseSeeds(args[++i]);
        } else if (takesValue) {
            // The value is taken as it stands, so a text that begins with "-" is possible here,
            // though not as FILE. When an option is repeated, the last one counts.
            command.text = std::string(args[++i]);
        } else if (arg.starts_with("-")) {
            throw UsageError("unknown option \"" + std::string(arg) + "\"");
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() > 1) {
        throw UsageError("more than one FILE");
    }
    // Asks whether the option was given, not whether it has content: --text "" passes.
    if (command.write && !command.text) {
        throw UsageError("write needs --text");
    }
    command.file =
        files.empty() ? hand_over::placeIn(platform::commonAppDataFolder()) : std::filesystem::path(files[0]);
    return command;
}

int run(const std::vector<std::string_view>& args) {
    const Command command = parseCommand(args);
    // Loaded after the command is parsed, so a mistake on the command line is reported before any
    // trouble with the settings.
    const ServiceSettings settings = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
    const HandOverFile file(command.file, settings.cipher);
    if (command.write) {
        // A bare name such as "out.bin" has an empty parent path, and then there is no folder to
        // create.
        if (command.file.has_parent_path()) {
            std::filesystem::create_directories(command.file.parent_path());
        }
        file.write(command.seeds ? *command.seeds : randomSeeds(), *command.text);
    } else {
        const std::string text = file.read();
        // Written by length, so a zero byte inside the text does not cut the output short.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
    // Flushing here, not at exit, lets the exit code tell whether the buffered text could be
    // written.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace
}  // namespace rurovaz

int main(int argc, char** argv) {
    if (rurovaz::tools::answerHelp(argc, argv, rurovaz::kUsage)) {
        return 0;
    }
    rurovaz::Log::setPrefix("handover: ");
    try {
        return rurovaz::run(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "handover: %s\n", error.what());
        return 1;
    }
}
