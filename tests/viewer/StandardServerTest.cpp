// The viewer's standard session against real VNC servers that nobody here wrote: x11vnc on an Xvfb display and
// TigerVNC's Xvnc, each on a free port of 127.0.0.1. The viewer's picture is compared with the X server's own
// screenshot (xwd): exactly for the lossless encodings, within a stated error for JPEG and 5-6-5 pixels.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>

#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tests/viewer/VncServers.h"
#include "tools/rfb-replay/Replay.h"
#include "viewer/core/KeySyms.h"
#include "viewer/core/UpdateDecoder.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/core/ViewerSession.h"
#include "viewer/features/ViewerTexts.h"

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
            failure_ = message.requireRecord<SessionFailureRecord>();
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
    // The logged text of what ended the session.
    std::optional<std::string> failure() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return failure_ ? std::optional<std::string>(failure_->detail) : std::nullopt;
    }
    std::optional<SessionFailure> failureKind() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return failure_ ? std::optional<SessionFailure>(failure_->failure) : std::nullopt;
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
    std::optional<SessionFailureRecord> failure_;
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
    SessionFailure kind = SessionFailure::Lost;  // what the operator is told, with a failure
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
        EXPECT_EQ(viewer.failureKind(), c.kind);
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
        SecurityCase{"x11vnc_wrong_password",
                     ServerKind::X11vnc,
                     {},
                     "guess",
                     false,
                     "authentication failed",
                     SessionFailure::AuthenticationFailed},
        SecurityCase{"xvnc_vnc_auth", ServerKind::Xvnc, {}, "s3cret!", false, nullptr},
        SecurityCase{"xvnc_wrong_password",
                     ServerKind::Xvnc,
                     {},
                     "guess",
                     false,
                     "authentication failed",
                     SessionFailure::AuthenticationFailed},
        // VeNCrypt: anonymous TLS and X509, each with None and VNC Authentication inside.
        SecurityCase{"xvnc_tls_none", ServerKind::Xvnc, "TLSNone", "", false, nullptr},
        SecurityCase{"xvnc_tls_vnc", ServerKind::Xvnc, "TLSVnc", "s3cret!", false, nullptr},
        SecurityCase{"xvnc_tls_vnc_wrong_password", ServerKind::Xvnc, "TLSVnc", "guess", false, "authentication failed",
                     SessionFailure::AuthenticationFailed},
        SecurityCase{"xvnc_x509_none", ServerKind::Xvnc, "X509None", "", true, nullptr},
        SecurityCase{"xvnc_x509_vnc", ServerKind::Xvnc, "X509Vnc", "s3cret!", true, nullptr},
        // A certificate that chains to nothing the viewer trusts ends the session before any password goes out.
        SecurityCase{"xvnc_x509_untrusted", ServerKind::Xvnc, "X509Vnc", "s3cret!", false,
                     "TLS: hand-shake failed: the server's certificate is refused",
                     SessionFailure::CertificateRefused}),
    [](const ::testing::TestParamInfo<SecurityCase>& info) { return std::string(info.param.name); });

struct RecordCase {
    const char* name;
    const char* security;
    bool trustCertificate;
};

class StandardServerRecordTest : public ::testing::TestWithParam<RecordCase> {};

// vnc-record through VeNCrypt's TLS keeps the plain bytes the session read: they replay into the server's screen.
TEST_P(StandardServerRecordTest, ATlsSessionIsRecordedAsItsPlainMessages) {
    const RecordCase& c = GetParam();
    VncServer server({.kind = ServerKind::Xvnc, .password = "rec0rd", .xvncSecurity = std::string(c.security)});
    server.showScene();
    const std::filesystem::path passwordFile = server.folder() / "password.txt";
    std::ofstream(passwordFile) << "rec0rd\n";
    const std::filesystem::path recorded = server.folder() / "session.rfb";
    std::vector<std::string> arguments{"--seconds", "2", "--password-file", passwordFile.string()};
    if (c.trustCertificate) {
        arguments.insert(arguments.end(), {"--ca-file", server.certificate().string()});
    }
    arguments.insert(arguments.end(), {"127.0.0.1::" + std::to_string(server.port()), recorded.string()});
    ChildProcess record("vnc-record", ChildOptions{.arguments = arguments, .pipes = true, .errorsWithOutput = true});
    const std::string said = record.readLine();
    ASSERT_EQ(record.waitExit(), 0) << said;

    const std::string bytes = fileContents(recorded);
    ASSERT_FALSE(bytes.empty());
    replay::ReplayOptions options;
    options.standardForm = true;
    options.pixelFormat = PixelFormat::TrueColour32;
    options.width = 640;
    options.height = 480;
    replay::Replay replay(options, CipherConstants{});
    const replay::ReplayResult result =
        replay.run(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    EXPECT_EQ(result.bytes, bytes.size());
    EXPECT_FALSE(result.truncated);
    const PictureDifference difference = comparePictures(replay.framebuffer(), server.display().grab());
    EXPECT_TRUE(difference.sameSize && difference.differingPixels == 0) << difference.describe();
}

INSTANTIATE_TEST_SUITE_P(Xvnc, StandardServerRecordTest,
                         ::testing::Values(RecordCase{"tls_vnc", "TLSVnc", false},
                                           RecordCase{"x509_vnc", "X509Vnc", true}),
                         [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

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

// The real Veskor, started with a server on its command line, on an X display of its own with openbox; its data
// folder, runtime folder and log are the test's.
class ViewerProgram {
public:
    ViewerProgram(const VncServer& server, const std::optional<std::string>& password, const std::string& settings)
        : local_({.windowManager = true}) {
        std::filesystem::create_directories(base_.path() / "data" / "QORA");
        std::ofstream(base_.path() / "data" / "QORA" / "RemoteSetting.ini") << "[option]\n" << settings;
        std::vector<std::string> arguments;
        if (password) {
            std::ofstream(base_.path() / "password") << *password << "\n";
            arguments = {"--password-file", (base_.path() / "password").string()};
        }
        arguments.push_back("127.0.0.1::" + std::to_string(server.port()));
        std::map<std::string, std::string> environment = local_.environment();
        environment.insert({{"RUROVAZ_DATA_DIR", (base_.path() / "data").string()},
                            {"XDG_RUNTIME_DIR", runtime_.path().string()},
                            {"RUROVAZ_LOG_FILE", log().string()},
                            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}});
        veskor_ = std::make_unique<ChildProcess>(
            "Veskor", ChildOptions{.arguments = std::move(arguments), .environment = std::move(environment)});
    }
    ~ViewerProgram() {
        veskor_->terminate();
        EXPECT_TRUE(veskor_->waitExit().has_value());
    }

    const rurovaz::test::VirtualDisplay& display() const { return local_; }
    const std::filesystem::path& folder() const { return base_.path(); }
    std::filesystem::path log() const { return base_.path() / "veskor.log"; }
    // An X client run to its end on the viewer's display, bounded in time; its exit code.
    int run(const std::string& command) const {
        return std::system(("DISPLAY=" + local_.name() + " timeout 20 " + command + " >/dev/null 2>&1").c_str());
    }
    // The frame is up with the server's picture (its title names the server) and has the keyboard.
    bool activate() const {
        return eventually([&] { return run("xdotool search --name 127.0.0.1 windowactivate --sync") == 0; });
    }
    // A hot key with Ctrl and Alt, pressed and released in this order (xdotool's "key ctrl+alt+x" may not).
    void hotKey(const std::string& key) const {
        run("xdotool keydown Control_L keydown Alt_L key " + key + " keyup Alt_L keyup Control_L");
    }
    // Waits until the window with the keyboard has this title.
    bool activeWindowIs(const std::string& title) const {
        return eventually([&] {
            return local_.runTool("xdotool", {"getactivewindow", "getwindowname"}) == title + "\n";
        });
    }

private:
    rurovaz::test::VirtualDisplay local_;
    rurovaz::test::TempDir base_;
    PrivateRuntime runtime_;
    std::unique_ptr<ChildProcess> veskor_;
};

// xdotool types into the viewer's window; the keys go through the viewer's translator to the server's xterm, whose
// shell writes a file.
TEST(StandardServerInputTest, TextTypedIntoTheViewerReachesTheServersTerminal) {
    VncServer server({.kind = ServerKind::Xvnc, .password = "typing1", .windowManager = true});
    const std::filesystem::path written = server.folder() / "typed.txt";
    server.start("/usr/bin/xterm", {"-geometry", "60x6+10+10", "-title", "typing-here"});
    ASSERT_TRUE(eventually([&] { return server.run("xdotool search --onlyvisible --name typing-here") == 0; }));
    const QImage untouched = server.display().grab();

    ViewerProgram viewer(server, "typing1", "");
    ASSERT_TRUE(viewer.activate()) << fileContents(viewer.log());
    const std::string command = "echo typed-through-veskor > " + written.string();
    ASSERT_TRUE(eventually([&] {
        viewer.run("xdotool type --delay 20 '" + command + "'");
        viewer.run("xdotool key Return");
        // The shell makes the file before echo writes into it: wait for the line itself.
        return eventually([&] { return fileContents(written) == "typed-through-veskor\n"; }, std::chrono::seconds(3));
    })) << fileContents(written)
        << "\n"
        << fileContents(viewer.log());
    // The server's own screen shows what was typed: the terminal's part of it changed.
    const QImage typed = server.display().grab();
    EXPECT_NE(typed.copy(10, 10, 300, 60), untouched.copy(10, 10, 300, 60));
}

// The CLIPBOARD selection's text on a display, as UTF-8; nothing while no client owns one.
std::optional<std::string> clipboardOf(const std::string& display) {
    FILE* pipe = ::popen(
        ("DISPLAY=" + display + " timeout 10 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null").c_str(), "r");
    std::string text;
    char chunk[256];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        text.append(chunk, got);
    }
    return ::pclose(pipe) == 0 ? std::optional<std::string>(text) : std::nullopt;
}

// Owns a display's CLIPBOARD selection with a file's text (xclip in the foreground, ended by its pid).
std::unique_ptr<ChildProcess> copyOn(const std::string& display, const std::filesystem::path& file,
                                     const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
    return std::make_unique<ChildProcess>(
        "/usr/bin/xclip", ChildOptions{.arguments = {"-quiet", "-selection", "clipboard", "-i", file.string()},
                                       .environment = {{"DISPLAY", display}}});
}

// Text copied on the server's display appears on the viewer's display and the other way round, through Xvnc's own
// selection handling, which speaks ISO 8859-1 on the wire: accented letters arrive unscrambled, and a character
// beyond Latin-1 arrives as "?".
TEST(StandardServerClipboardTest, CopiedTextCrossesBothWays) {
    VncServer server({.kind = ServerKind::Xvnc});
    ViewerProgram viewer(server, std::nullopt, "");
    ASSERT_TRUE(viewer.activate()) << fileContents(viewer.log());

    const std::string fromServer = "caf\xC3\xA9 \xC2\xB5 \xC2\xBD\nfrom the server";
    const auto serverCopy = copyOn(server.display().name(), server.folder() / "server-copy.txt", fromServer);
    std::optional<std::string> local;
    EXPECT_TRUE(eventually([&] { return (local = clipboardOf(viewer.display().name())) == fromServer; }))
        << local.value_or("(no clipboard)") << "\n"
        << fileContents(viewer.log());

    const auto viewerCopy = copyOn(viewer.display().name(), viewer.folder() / "viewer-copy.txt",
                                   "na\xC3\xAFve \xE2\x82\xAC from the viewer");
    std::optional<std::string> remote;
    EXPECT_TRUE(eventually([&] {
        return (remote = clipboardOf(server.display().name())) == "na\xC3\xAFve ? from the viewer";
    })) << remote.value_or("(no clipboard)")
        << "\n"
        << fileContents(viewer.log());
}

// A file with one of these extensions (as the save dialog's filter writes them) that a save left in a folder.
std::optional<std::filesystem::path> savedFile(const std::filesystem::path& folder,
                                               const std::vector<std::string>& extensions) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        for (const std::string& extension : extensions) {
            if (entry.path().extension() == extension && std::filesystem::file_size(entry.path()) > 0) {
                return entry.path();
            }
        }
    }
    return std::nullopt;
}

// What a folder holds, with each file's size, for a failure's message.
std::string folderListing(const std::filesystem::path& folder) {
    std::string listing = "in " + folder.string() + ":\n";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        listing += "  " + entry.path().filename().string() + " " +
                   (entry.is_regular_file() ? std::to_string(entry.file_size()) : std::string("(folder)")) + "\n";
    }
    return listing;
}

// The hot keys of pictures and movies work in a standard session: Ctrl+Alt+B saves the picture (lossless Tight,
// so the PNG is the server's screen), Ctrl+Alt+Y starts and stops a movie that ffprobe reads. Each save dialog
// opens in the folder the settings name and is accepted with the name it proposes; the question after each save
// (open the folder?) is answered No.
TEST(StandardServerCaptureTest, ThePictureAndMovieHotKeysSaveTheServersScreen) {
    VncServer server({.kind = ServerKind::Xvnc});
    server.showScene();
    rurovaz::test::TempDir saved;
    const std::string folder = saved.path().string() + "/";
    // The local cursor: the picture holds the server's screen alone.
    ViewerProgram viewer(server, std::nullopt, "Cursor=0\nshot=" + folder + "\nrecord=" + folder + "\n");
    ASSERT_TRUE(viewer.activate()) << fileContents(viewer.log());
    const QImage screen = server.display().grab();

    // The saved picture is the screen as the viewer has it: taken again until the viewer has all of it.
    std::optional<std::filesystem::path> picture;
    QImage shot;
    ASSERT_TRUE(eventually([&] {
        if (picture) {
            std::filesystem::remove(*picture);
        }
        viewer.hotKey("b");
        if (!viewer.activeWindowIs("Save As")) {
            return false;
        }
        viewer.run("xdotool key Return");
        if (!eventually([&] { return (picture = savedFile(saved.path(), {".png"})).has_value(); })) {
            return false;
        }
        EXPECT_TRUE(viewer.activeWindowIs(text::kCaption));
        viewer.run("xdotool key Escape");
        EXPECT_TRUE(viewer.activate());
        shot = QImage(QString::fromStdString(picture->string())).convertToFormat(QImage::Format_RGB32);
        return shot == screen.convertToFormat(QImage::Format_RGB32);
    })) << "picture "
        << (picture ? picture->string() : "none") << " " << shot.width() << "x" << shot.height() << "\n"
        << fileContents(viewer.log());
    std::filesystem::remove(*picture);

    viewer.hotKey("y");
    ASSERT_TRUE(viewer.activeWindowIs("Save As")) << fileContents(viewer.log());
    viewer.run("xdotool key Return");
    ASSERT_TRUE(viewer.activate());
    // The frame's title tells that the recording runs.
    ASSERT_TRUE(eventually([&] {
        return viewer.display().runTool("xdotool", {"getactivewindow", "getwindowname"}).find("(화면 녹화중입니다.)") !=
               std::string::npos;
    })) << fileContents(viewer.log());
    // The movie's file is made with its first frame (a movie stopped before its first tick has none): wait for it.
    const auto movieFileMade = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(saved.path())) {
            if (entry.path().extension() == ".wmv" || entry.path().extension() == ".avi") {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(eventually(movieFileMade)) << folderListing(saved.path()) << fileContents(viewer.log());
    viewer.hotKey("y");
    ASSERT_TRUE(viewer.activeWindowIs(text::kCaption)) << fileContents(viewer.log());
    viewer.run("xdotool key Escape");
    std::optional<std::filesystem::path> movie;
    ASSERT_TRUE(eventually([&] {
        return (movie = savedFile(saved.path(), {".wmv", ".avi"})).has_value();
    })) << folderListing(saved.path())
        << fileContents(viewer.log());
    ChildProcess ffprobe("/usr/bin/ffprobe",
                         ChildOptions{.arguments = {"-v", "error", "-show_entries", "stream=codec_name,width,height",
                                                    "-of", "csv=p=0", movie->string()},
                                      .pipes = true});
    const std::string stream = ffprobe.readLine();
    EXPECT_EQ(ffprobe.waitExit(), 0);
    EXPECT_EQ(stream, std::string(movie->extension() == ".wmv" ? "wmv2" : "rawvideo") + "," +
                          std::to_string(screen.width()) + "," + std::to_string(screen.height()));
}

}  // namespace
}  // namespace rurovaz::viewer::test
