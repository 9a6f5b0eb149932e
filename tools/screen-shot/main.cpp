// screen-shot: the screen of an X display as the server shows it, saved as a PNG file.
//   screen-shot [--display :N] [--area WxH+X+Y] OUT.png
// The server composes the picture itself (every mapped window as its shape leaves it), so shaped windows and
// windows with colormaps of their own come out as their user sees them, which xwd's root dump does not promise.
#include <QImage>
#include <QRect>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display/ScreenGrabber.h"
#include "platform/display/XDisplay.h"
#include "tools/support/CommandLine.h"

namespace {

constexpr const char* kUsage =
    "usage: screen-shot [--display :N] [--area WxH+X+Y] OUT.png\n"
    "  --area   only this part of the screen (an X geometry), cut to the screen\n";

// "WxH+X+Y" as a rectangle; an empty one when the text is no such geometry.
QRect parseArea(const std::string& text) {
    int width = 0, height = 0, x = 0, y = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%dx%d+%d+%d%c", &width, &height, &x, &y, &end) != 4 || width <= 0 || height <= 0) {
        return {};
    }
    return {x, y, width, height};
}

}  // namespace

int main(int argc, char** argv) {
    using namespace rurovaz;
    if (tools::answerHelp(argc, argv, kUsage)) {
        return 0;
    }
    const char* fromEnvironment = std::getenv("DISPLAY");
    std::string displayName = fromEnvironment != nullptr ? fromEnvironment : "";
    std::string out;
    QRect area;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--display" && i + 1 < argc) {
            displayName = argv[++i];
        } else if (arg == "--area" && i + 1 < argc) {
            area = parseArea(argv[++i]);
            if (area.isEmpty()) {
                return tools::usageError(kUsage, std::string("not an area: ") + argv[i]);
            }
        } else if (!arg.empty() && arg[0] != '-' && out.empty()) {
            out = arg;
        } else {
            return tools::usageError(kUsage, "unknown argument " + arg);
        }
    }
    if (out.empty()) {
        return tools::usageError(kUsage, "no output file");
    }
    try {
        platform::XDisplay display(displayName);
        platform::ScreenGrabber grabber(display, platform::GrabOptions{.sharedMemory = false, .damageTracking = false});
        grabber.grab();
        QImage image(grabber.width(), grabber.height(), QImage::Format_RGB32);
        for (int y = 0; y < grabber.height(); ++y) {
            std::memcpy(image.scanLine(y), grabber.row(y), static_cast<size_t>(grabber.width()) * 4);
        }
        if (!area.isEmpty()) {
            area &= image.rect();
            if (area.isEmpty()) {
                std::fprintf(stderr, "screen-shot: the area lies outside the screen\n");
                return 1;
            }
            image = image.copy(area);
        }
        if (!image.save(QString::fromStdString(out), "PNG")) {
            std::fprintf(stderr, "screen-shot: cannot write %s\n", out.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screen-shot: %s\n", e.what());
        return 1;
    }
    return 0;
}
