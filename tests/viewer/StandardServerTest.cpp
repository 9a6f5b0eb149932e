// The viewer's standard session against real VNC servers that nobody here wrote: x11vnc on an Xvfb display and
// TigerVNC's Xvnc, each on a free port of 127.0.0.1. The viewer's picture is compared with the X server's own
// screenshot (xwd): exactly for the lossless encodings, within a stated error for JPEG and 5-6-5 pixels.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tests/viewer/VncServers.h"
#include "viewer/core/KeySyms.h"
#include "viewer/core/UpdateDecoder.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/core/ViewerSession.h"

namespace rurovaz::viewer::test {
namespace {

using rurovaz::test::ChildOptions;
using rurovaz::test::ChildProcess;
using rurovaz::test::eventually;
using rurovaz::test::fileContents;

// The viewer's standard session without a window: what the window would do with the session's messages, it does
// here (asks for the next update after each one, keeps the failure text).
class HeadlessViewer : public WindowSink {
public:
    HeadlessViewer(uint16_t port, StandardOptions options, PasswordSource* passwords) {
        SessionConfig config;
        config.standard = true;
        config.shared = true;
        options.serverAddress = "127.0.0.1:" + std::to_string(port);
        config.standardOptions = options;
        session_ = std::make_unique<ViewerSession>(
            config, settings_.cipher,
            ViewerSession::Links{launcher_, nullptr, features_, *this, Clock::system(), passwords});
        session_->rfb().setCursorMode(false);  // the server's screenshot has no cursor in it
        session_->connect("127.0.0.1", port, RelayMarkers{});
        session_->resume();
    }
    ~HeadlessViewer() override { session_.reset(); }

    void post(WindowMessage message) override {
        if (message.id == message::kUpdateDone) {
            session_->rfb().onUpdateDone();
            std::lock_guard<std::mutex> guard(mutex_);
            ++updates_;
        } else if (message.id == message::kSessionFailed) {
            std::lock_guard<std::mutex> guard(mutex_);
            failure_ = message.requireRecord<std::string>();
        }
    }
    int64_t send(WindowMessage message) override {
        post(std::move(message));
        return 0;
    }

    int updates() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return updates_;
    }
    std::optional<std::string> failure() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return failure_;
    }
    RfbSession& rfb() { return session_->rfb(); }
    Framebuffer& framebuffer() { return session_->framebuffer(); }

private:
    ServiceSettings settings_ = testSettings();
    LoggingFeatures features_;
    NoLauncher launcher_;
    std::unique_ptr<ViewerSession> session_;
    mutable std::mutex mutex_;
    int updates_ = 0;
    std::optional<std::string> failure_;
};

// The viewer's picture, kept in the build folder for a person to look at.
void savePicture(Framebuffer& framebuffer, const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    AutoLock guard(framebuffer.lock());
    const QImage picture(framebuffer.row(0), framebuffer.width(), framebuffer.height(),
                         static_cast<qsizetype>(framebuffer.stride()), QImage::Format_RGB32);
    EXPECT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG")) << path;
}

struct PictureCase {
    const char* name;
    ServerKind server;
    int32_t encoding;
    PixelFormat pixels;
    std::optional<int> jpegQuality;
    int largestStep;  // the largest difference of a colour component allowed
    double meanStep;  // the mean difference allowed
};

class StandardServerPictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(StandardServerPictureTest, TheViewersPictureIsTheServersScreen) {
    const PictureCase& c = GetParam();
    VncServer server({.kind = c.server});
    server.showScene();
    StandardOptions options;
    options.preferredEncoding = c.encoding;
    options.pixelFormat = c.pixels;
    options.jpegQuality = c.jpegQuality;
    HeadlessViewer viewer(server.port(), options, nullptr);

    // The servers send what changed as they notice it: poll until the pictures agree or the limit passes.
    PictureDifference difference;
    const bool agree = eventually([&] {
        difference = comparePictures(viewer.framebuffer(), server.display().grab());
        return difference.sameSize && difference.largestStep <= c.largestStep && difference.meanComponent <= c.meanStep;
    });
    EXPECT_TRUE(agree) << difference.describe() << "; failure: " << viewer.failure().value_or("none");
    EXPECT_GT(viewer.updates(), 0);
    savePicture(viewer.framebuffer(),
                std::filesystem::path(RUROVAZ_SCREENSHOT_DIR) / ("vnc-" + std::string(c.name) + ".png"));
    EXPECT_FALSE(viewer.failure().has_value());
}

// 5-6-5 pixels keep 5 or 6 bits of each component: a step of up to 8 is their rounding. JPEG at quality level 6
// keeps the mean component within 3 levels; its largest steps are at sharp edges and are not bounded here.
INSTANTIATE_TEST_SUITE_P(
    Servers, StandardServerPictureTest,
    ::testing::Values(
        PictureCase{"x11vnc_tight", ServerKind::X11vnc, encoding::kTight, PixelFormat::TrueColour32, {}, 0, 0.0},
        PictureCase{"x11vnc_zrle", ServerKind::X11vnc, encoding::kZrle, PixelFormat::TrueColour32, {}, 0, 0.0},
        PictureCase{"x11vnc_hextile", ServerKind::X11vnc, encoding::kHextile, PixelFormat::TrueColour32, {}, 0, 0.0},
        PictureCase{"x11vnc_raw", ServerKind::X11vnc, encoding::kRaw, PixelFormat::TrueColour32, {}, 0, 0.0},
        PictureCase{"x11vnc_zrle_565", ServerKind::X11vnc, encoding::kZrle, PixelFormat::Rgb565, {}, 8, 8.0},
        PictureCase{"x11vnc_tight_jpeg", ServerKind::X11vnc, encoding::kTight, PixelFormat::TrueColour32, 6, 255, 3.0},
        PictureCase{"xvnc_tight", ServerKind::Xvnc, encoding::kTight, PixelFormat::TrueColour32, {}, 0, 0.0},
        PictureCase{"xvnc_zrle", ServerKind::Xvnc, encoding::kZrle, PixelFormat::TrueColour32, {}, 0, 0.0},
        PictureCase{"xvnc_hextile", ServerKind::Xvnc, encoding::kHextile, PixelFormat::TrueColour32, {}, 0, 0.0},
        PictureCase{"xvnc_tight_565", ServerKind::Xvnc, encoding::kTight, PixelFormat::Rgb565, {}, 8, 8.0},
        PictureCase{"xvnc_tight_jpeg", ServerKind::Xvnc, encoding::kTight, PixelFormat::TrueColour32, 6, 255, 3.0}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

struct SecurityCase {
    const char* name;
    ServerKind server;
    std::optional<std::string> xvncSecurity;
    const char* given;
    bool trustCertificate;
    const char* failure;  // the start of the session-ending text, or nullptr when the session must run
};

class StandardServerSecurityTest : public ::testing::TestWithParam<SecurityCase> {};

TEST_P(StandardServerSecurityTest, EachSecurityTypeWithTheRightAndAWrongSecret) {
    const SecurityCase& c = GetParam();
    VncServer server({.kind = c.server, .password = "s3cret!", .xvncSecurity = c.xvncSecurity});
    server.showScene();
    FixedPassword password(c.given);
    StandardOptions options;
    options.serverHost = "127.0.0.1";
    if (c.trustCertificate) {
        options.authorityFile = server.certificate().string();
    }
    HeadlessViewer viewer(server.port(), options, &password);
    if (c.failure != nullptr) {
        ASSERT_TRUE(eventually([&] { return viewer.failure().has_value(); }));
        EXPECT_EQ(viewer.failure()->rfind(c.failure, 0), 0u) << *viewer.failure();
        return;
    }
    // Through the security layer the picture arrives whole.
    PictureDifference difference;
    EXPECT_TRUE(eventually([&] {
        difference = comparePictures(viewer.framebuffer(), server.display().grab());
        return difference.sameSize && difference.differingPixels == 0;
    })) << difference.describe()
        << "; failure: " << viewer.failure().value_or("none");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, StandardServerSecurityTest,
    ::testing::Values(
        SecurityCase{"x11vnc_vnc_auth", ServerKind::X11vnc, {}, "s3cret!", false, nullptr},
        SecurityCase{"x11vnc_wrong_password", ServerKind::X11vnc, {}, "guess", false, "authentication failed"},
        SecurityCase{"xvnc_vnc_auth", ServerKind::Xvnc, {}, "s3cret!", false, nullptr},
        SecurityCase{"xvnc_wrong_password", ServerKind::Xvnc, {}, "guess", false, "authentication failed"},
        // VeNCrypt: anonymous TLS and X509, each with None and VNC Authentication inside.
        SecurityCase{"xvnc_tls_none", ServerKind::Xvnc, "TLSNone", "", false, nullptr},
        SecurityCase{"xvnc_tls_vnc", ServerKind::Xvnc, "TLSVnc", "s3cret!", false, nullptr},
        SecurityCase{"xvnc_tls_vnc_wrong_password", ServerKind::Xvnc, "TLSVnc", "guess", false,
                     "authentication failed"},
        SecurityCase{"xvnc_x509_none", ServerKind::Xvnc, "X509None", "", true, nullptr},
        SecurityCase{"xvnc_x509_vnc", ServerKind::Xvnc, "X509Vnc", "s3cret!", true, nullptr},
        // A certificate that chains to nothing the viewer trusts ends the session before any password goes out.
        SecurityCase{"xvnc_x509_untrusted", ServerKind::Xvnc, "X509Vnc", "s3cret!", false,
                     "TLS: hand-shake failed: the server's certificate is refused"}),
    [](const ::testing::TestParamInfo<SecurityCase>& info) { return std::string(info.param.name); });

// The pointer through the session: Alt and a drag with the left button, which openbox takes as moving the window.
TEST(StandardServerInputTest, AWindowDraggedThroughTheSessionMoves) {
    VncServer server({.kind = ServerKind::X11vnc, .windowManager = true});
    server.start("/usr/bin/xterm", {"-geometry", "30x5+40+60", "-title", "drag-me"});
    ASSERT_TRUE(eventually([&] { return server.run("xdotool search --onlyvisible --name drag-me") == 0; }));
    auto windowX = [&] {
        const std::string out =
            server.display().runTool("xdotool", {"search", "--name", "drag-me", "getwindowgeometry"});
        const size_t at = out.find("Position: ");
        return at == std::string::npos ? -1 : std::stoi(out.substr(at + 10));
    };
    const int before = windowX();
    ASSERT_GE(before, 0);
    HeadlessViewer viewer(server.port(), StandardOptions{}, nullptr);
    ASSERT_TRUE(eventually([&] { return viewer.updates() > 0; }));

    RfbSession& rfb = viewer.rfb();
    // Each pointer event is waited for until the server's pointer stands there: the server then has the events
    // before it too, and the window manager sees the drag at the server's own pace (a loaded machine otherwise
    // saw the button before the window was grabbed, and no drag).
    auto pointerAt = [&](int x, int y) {
        const std::string where = "x:" + std::to_string(x) + " y:" + std::to_string(y) + " ";
        return eventually(
            [&] { return server.display().runTool("xdotool", {"getmouselocation"}).find(where) != std::string::npos; });
    };
    auto pointer = [&](uint8_t mask, int x, int y) {
        rfb.sendPointerEvent(PointerEvent{mask, static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
        return pointerAt(x, y);
    };
    ASSERT_TRUE(pointer(0, 90, 80));
    rfb.sendKeySymbol(keysym::kAltL, true);
    ASSERT_TRUE(pointer(1, 92, 80));
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(pointer(1, 90 + step * 20, 80));
    }
    ASSERT_TRUE(pointer(0, 291, 80));
    rfb.sendKeySymbol(keysym::kAltL, false);
    int after = before;
    EXPECT_TRUE(eventually([&] {
        after = windowX();
        return after >= before + 150;
    })) << "the window is at x "
        << after << ", was at " << before;
    // And the viewer's picture shows it there.
    PictureDifference difference;
    EXPECT_TRUE(eventually([&] {
        difference = comparePictures(viewer.framebuffer(), server.display().grab());
        return difference.sameSize && difference.differingPixels == 0;
    })) << difference.describe();
}

// The keyboard end to end: the real Veskor, started with a server on its command line, on an X display of its
// own; xdotool types into its window; the keys go through the viewer's translator to the server's xterm, whose
// shell writes a file.
TEST(StandardServerInputTest, TextTypedIntoTheViewerReachesTheServersTerminal) {
    VncServer server({.kind = ServerKind::Xvnc, .password = "typing1", .windowManager = true});
    const std::filesystem::path written = server.folder() / "typed.txt";
    server.start("/usr/bin/xterm", {"-geometry", "60x6+10+10", "-title", "typing-here"});
    ASSERT_TRUE(eventually([&] { return server.run("xdotool search --onlyvisible --name typing-here") == 0; }));
    const QImage untouched = server.display().grab();

    rurovaz::test::VirtualDisplay local({.windowManager = true});
    rurovaz::test::TempDir base;
    PrivateRuntime runtime;
    const std::filesystem::path passwordFile = base.path() / "password";
    std::ofstream(passwordFile) << "typing1\n";
    std::map<std::string, std::string> environment = local.environment();
    environment.insert({{"RUROVAZ_DATA_DIR", (base.path() / "data").string()},
                        {"XDG_RUNTIME_DIR", runtime.path().string()},
                        {"RUROVAZ_LOG_FILE", (base.path() / "veskor.log").string()},
                        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
    ChildProcess veskor("Veskor", ChildOptions{.arguments = {"--password-file", passwordFile.string(),
                                                             "127.0.0.1::" + std::to_string(server.port())},
                                               .environment = environment});
    auto onLocal = [&](const std::string& command) {
        return std::system(("DISPLAY=" + local.name() + " timeout 20 " + command + " >/dev/null 2>&1").c_str());
    };
    // The frame is up with the server's picture (its title is the desktop's name) and has the keyboard.
    ASSERT_TRUE(eventually([&] { return onLocal("xdotool search --name 127.0.0.1 windowactivate --sync") == 0; }))
        << fileContents(base.path() / "veskor.log");
    const std::string command = "echo typed-through-veskor > " + written.string();
    ASSERT_TRUE(eventually([&] {
        onLocal("xdotool type --delay 20 '" + command + "'");
        onLocal("xdotool key Return");
        return eventually([&] { return std::filesystem::exists(written); }, std::chrono::seconds(3));
    })) << fileContents(base.path() / "veskor.log");
    EXPECT_EQ(fileContents(written), "typed-through-veskor\n");
    // The server's own screen shows what was typed: the terminal's part of it changed.
    const QImage typed = server.display().grab();
    EXPECT_NE(typed.copy(10, 10, 300, 60), untouched.copy(10, 10, 300, 60));
    veskor.terminate();
    EXPECT_TRUE(veskor.waitExit().has_value());
}

}  // namespace
}  // namespace rurovaz::viewer::test
