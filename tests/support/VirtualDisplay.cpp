#include "tests/support/VirtualDisplay.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"

namespace rurovaz::test {
namespace {

using ImageReply = std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)>;
using TreeReply = std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)>;

// A connection of the test's own to the display and the screen it names.
struct ServerConnection {
    explicit ServerConnection(const std::string& display)
        : connection(xcb_connect(display.c_str(), &screenNumber), &xcb_disconnect) {
        if (xcb_connection_has_error(connection.get()) != 0) {
            throw std::runtime_error("cannot connect to display " + display);
        }
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
        for (int skipped = 0; skipped < screenNumber && screens.rem > 0; ++skipped) {
            xcb_screen_next(&screens);
        }
        if (screens.rem == 0) {
            throw std::runtime_error("display " + display + " has no screen " + std::to_string(screenNumber));
        }
        screen = screens.data;
    }

    xcb_connection_t* get() const { return connection.get(); }

    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection;
    const xcb_screen_t* screen = nullptr;
};

// Openbox names itself on the root window before it serves requests, and a window mapped in between is never
// managed: it serves once it has framed a window of ours, mapped again now and then in case the first request fell
// in that gap. Throws when it never does.
void waitUntilWindowsAreManaged(const std::string& display) {
    const ServerConnection server(display);
    const xcb_window_t probe = xcb_generate_id(server.get());
    xcb_create_window(server.get(), XCB_COPY_FROM_PARENT, probe, server.screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, server.screen->root_visual, 0, nullptr);
    auto mapped = std::chrono::steady_clock::time_point{};
    const bool framed = eventually([&] {
        const TreeReply tree(xcb_query_tree_reply(server.get(), xcb_query_tree(server.get(), probe), nullptr),
                             &std::free);
        if (tree != nullptr && tree->parent != server.screen->root) {
            return true;
        }
        if (std::chrono::steady_clock::now() - mapped > std::chrono::milliseconds(250)) {
            xcb_unmap_window(server.get(), probe);
            xcb_map_window(server.get(), probe);
            xcb_flush(server.get());
            mapped = std::chrono::steady_clock::now();
        }
        return false;
    });
    xcb_destroy_window(server.get(), probe);
    xcb_flush(server.get());
    if (!framed) {
        throw std::runtime_error("openbox on display " + display + " never framed a window");
    }
}

// How the server lays out pixels of `depth` in an image.
const xcb_format_t* pixmapFormat(const xcb_setup_t* setup, uint8_t depth) {
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0; xcb_format_next(&formats)) {
        if (formats.data->depth == depth) {
            return formats.data;
        }
    }
    return nullptr;
}

// Xvfb's screens are 24-bit true colour in 32-bit pixels; nothing else is needed here.
QImage imageFromPixels(const uint8_t* pixels, size_t length, int width, int height, bool mostSignificantFirst) {
    const size_t bytesPerLine = static_cast<size_t>(width) * 4;
    if (length < bytesPerLine * static_cast<size_t>(height)) {
        throw std::runtime_error("the screen's image is shorter than the screen");
    }
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = pixels + static_cast<size_t>(y) * bytesPerLine;
        auto* target = reinterpret_cast<uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, source += 4) {
            target[x] = mostSignificantFirst ? uint32_t{source[1]} << 16 | uint32_t{source[2]} << 8 | source[3]
                                             : uint32_t{source[2]} << 16 | uint32_t{source[1]} << 8 | source[0];
        }
    }
    return image;
}

}  // namespace

VirtualDisplay::VirtualDisplay(VirtualDisplayOptions options) {
    const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) + "x24";
    std::vector<std::string> arguments =
        options.serverArguments.value_or(std::vector<std::string>{"-screen", "0", screen});
    arguments.insert(arguments.begin(), {"-displayfd", "1", "-nolisten", "tcp", "-noreset"});
    // -displayfd: the server picks a free display number and writes it on its output once it accepts clients;
    // its complaints about numbers already taken go to the test's error output.
    server_ = std::make_unique<ChildProcess>(options.server,
                                             ChildOptions{.arguments = arguments, .pipes = true, .endsWithTest = true});
    const std::string number = server_->readLine();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error(options.server.string() + " did not name its display: " + number);
    }
    name_ = ":" + number;
    if (options.windowManager) {
        windowManager_ = std::make_unique<ChildProcess>(
            "/usr/bin/openbox",
            ChildOptions{.arguments = {"--sm-disable"}, .environment = {{"DISPLAY", name_}}, .endsWithTest = true});
        const bool managed = eventually([this] {
            return runTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
        });
        if (!managed) {
            throw std::runtime_error("openbox never took over display " + name_);
        }
        waitUntilWindowsAreManaged(name_);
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

// GetImage on the root window: the pixels the server shows, every mapped window drawn in as its shape leaves it.
// (xwd does not serve here: once windows carry colormaps of their own, as Qt's do, it pieces the screen together
// from each window's rectangle read on its own and ignores shapes, so a shaped window shows its unpainted inside.)
QImage VirtualDisplay::grab() const {
    const ServerConnection server(name_);
    const xcb_setup_t* setup = xcb_get_setup(server.get());
    const xcb_screen_t& screen = *server.screen;
    const xcb_format_t* format = pixmapFormat(setup, screen.root_depth);
    if (format == nullptr || format->bits_per_pixel != 32) {
        throw std::runtime_error("the screen of display " + name_ + " does not have 32-bit pixels");
    }
    xcb_generic_error_t* error = nullptr;
    const ImageReply reply(xcb_get_image_reply(server.get(),
                                               xcb_get_image(server.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, 0, 0,
                                                             screen.width_in_pixels, screen.height_in_pixels, ~0u),
                                               &error),
                           &std::free);
    if (reply == nullptr) {
        const int code = error != nullptr ? error->error_code : 0;
        std::free(error);
        throw std::runtime_error("GetImage failed on display " + name_ + " (X error " + std::to_string(code) + ")");
    }
    return imageFromPixels(xcb_get_image_data(reply.get()), static_cast<size_t>(xcb_get_image_data_length(reply.get())),
                           screen.width_in_pixels, screen.height_in_pixels,
                           setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST);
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
