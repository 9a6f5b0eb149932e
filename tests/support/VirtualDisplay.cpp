#include "tests/support/VirtualDisplay.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"

namespace rurovaz::test {
namespace {

// The fields of an XWD file's header that reading a true-colour screen needs,
// by their index among its 32-bit big-endian words.
enum XwdField : size_t {
    kHeaderSize = 0,
    kWidth = 4,
    kHeight = 5,
    kByteOrder = 7,
    kBitsPerPixel = 11,
    kBytesPerLine = 12,
    kColourCount = 19,
    kFieldCount = 25,
};
constexpr size_t kColourEntrySize = 12;

uint32_t bigEndianWord(const std::vector<uint8_t>& bytes, size_t index) {
    const uint8_t* p = bytes.data() + index * 4;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Xvfb's screens are 24-bit true colour, in 32-bit pixels or packed into 24; nothing else is needed here.
QImage imageFromXwd(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < kFieldCount * 4) {
        throw std::runtime_error("xwd output too short for its header");
    }
    const uint32_t width = bigEndianWord(bytes, kWidth);
    const uint32_t height = bigEndianWord(bytes, kHeight);
    const uint32_t bytesPerLine = bigEndianWord(bytes, kBytesPerLine);
    const bool mostSignificantFirst = bigEndianWord(bytes, kByteOrder) != 0;
    // Pixels are 32 bits; once a client has changed the server's pixmap formats
    // (a Qt program on the screen does) xwd packs them into 24 bits.
    const uint32_t bitsPerPixel = bigEndianWord(bytes, kBitsPerPixel);
    if (bitsPerPixel != 32 && bitsPerPixel != 24) {
        throw std::runtime_error("xwd output is neither 24 nor 32 bits per pixel");
    }
    const uint32_t step = bitsPerPixel / 8;
    const size_t start =
        bigEndianWord(bytes, kHeaderSize) + size_t{bigEndianWord(bytes, kColourCount)} * kColourEntrySize;
    if (bytesPerLine < width * step || start + size_t{bytesPerLine} * height > bytes.size()) {
        throw std::runtime_error("xwd output shorter than its picture");
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = bytes.data() + start + size_t{y} * bytesPerLine;
        auto* target = reinterpret_cast<uint32_t*>(image.scanLine(static_cast<int>(y)));
        for (uint32_t x = 0; x < width; ++x, source += step) {
            // The last three bytes of a most-significant-first pixel, the first three otherwise.
            const uint8_t* rgb = mostSignificantFirst ? source + step - 3 : source;
            target[x] = mostSignificantFirst ? uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]
                                             : uint32_t{rgb[2]} << 16 | uint32_t{rgb[1]} << 8 | rgb[0];
        }
    }
    return image;
}

}  // namespace

VirtualDisplay::VirtualDisplay(VirtualDisplayOptions options) {
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    // -displayfd: Xvfb picks a free display number and writes it on its output once it accepts clients;
    // its complaints about numbers already taken go to the test's error output.
    server_ = std::make_unique<ChildProcess>(
        "/usr/bin/Xvfb",
        ChildOptions{.arguments = {"-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                     .pipes = true});
    const std::string number = server_->readLine();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("Xvfb did not name its display: " + number);
    }
    name_ = ":" + number;
    if (options.windowManager) {
        windowManager_ = std::make_unique<ChildProcess>(
            "/usr/bin/openbox", ChildOptions{.arguments = {"--sm-disable"}, .environment = {{"DISPLAY", name_}}});
        // openbox names its theme on the root window last in its start-up; a window mapped before that may be
        // lost (seen with windows mapped just after its check window appeared).
        const bool managed = eventually([this] {
            return runTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK", "_OB_THEME"})
                       .find("_OB_THEME(UTF8_STRING) =") != std::string::npos;
        });
        if (!managed) {
            throw std::runtime_error("openbox never took over display " + name_);
        }
    }
}

VirtualDisplay::~VirtualDisplay() {
    windowManager_.reset();
    server_.reset();
}

std::map<std::string, std::string> VirtualDisplay::environment() const {
    return {{"DISPLAY", name_}, {"QT_QPA_PLATFORM", "xcb"}};
}

std::string VirtualDisplay::runTool(const std::string& tool, std::vector<std::string> arguments) const {
    TempDir folder;
    const std::filesystem::path output = folder.path() / "output";
    ChildProcess process(
        "/usr/bin/" + tool,
        ChildOptions{.arguments = std::move(arguments), .environment = environment(), .outputFile = output});
    process.waitExit();
    return fileContents(output);
}

QImage VirtualDisplay::grab() const {
    TempDir folder;
    const std::filesystem::path file = folder.path() / "screen.xwd";
    ChildProcess xwd("/usr/bin/xwd",
                     ChildOptions{.arguments = {"-root", "-silent", "-display", name_, "-out", file.string()}});
    if (xwd.waitExit() != 0) {
        throw std::runtime_error("xwd could not read display " + name_);
    }
    const std::string text = fileContents(file);
    return imageFromXwd(std::vector<uint8_t>(text.begin(), text.end()));
}

QImage VirtualDisplay::saveScreenshot(const std::filesystem::path& path) const {
    QImage image = grab();
    std::filesystem::create_directories(path.parent_path());
    if (!image.save(QString::fromStdString(path.string()), "PNG")) {
        throw std::runtime_error("cannot write screenshot " + path.string());
    }
    return image;
}

}  // namespace rurovaz::test
