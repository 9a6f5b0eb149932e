/*
 * Starts real VNC servers as child processes for the viewer tests and measures how far a viewer's
 * picture is from the server's screen. The constructor prepares a password file and, where asked,
 * a certificate, then tries ports until a server comes up on one. x11vnc needs a virtual display
 * running first, while Xvnc is itself the display, so clients reach either one through display_.
 * showScene puts known windows on that display, one of them from a picture built in memory, and
 * comparePictures counts what differs. Teardown ends the clients first and the display last, since
 * the others are connected to it.
 */
#include "tests/viewer/VncServers.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/Eventually.h"
#include "tests/support/Loopback.h"

namespace rurovaz::viewer::test {
namespace {

using rurovaz::test::ChildOptions;
using rurovaz::test::ChildProcess;
using rurovaz::test::eventually;
using rurovaz::test::fileContents;

// Most significant byte first whatever the host's own order, as the XWD header wants it:
// 0x0000FF00 goes out as 00 00 FF 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

}  // namespace

VncServer::VncServer(VncServerOptions options) {
    std::optional<std::filesystem::path> passwordFile;
    if (options.password) {
        // The servers read the password from vncpasswd's obfuscated file.
        passwordFile = folder_.path() / "passwd";
        const std::string command =
            "printf '%s\\n' '" + *options.password + "' | /usr/bin/vncpasswd -f > '" + passwordFile->string() + "'";
        // A shell pipeline gives the status of its last command, so this tests vncpasswd and not
        // printf.
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("vncpasswd failed");
        }
    }
    // Any list that contains "X509" counts. The pair is made once, ahead of the port attempts, so
    // each retry uses the same certificate.
    if (options.kind == ServerKind::Xvnc && options.xvncSecurity.value_or("").find("X509") != std::string::npos) {
        // -nodes leaves the key without a passphrase, which nobody could type for the server here.
        // The address goes into subjectAltName because clients compare an IP address with that
        // field.
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            (folder_.path() / "key.pem").string() + "' -out '" + certificate().string() + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("openssl could not make a certificate");
        }
    }
    // A port that was free when asked may be taken by a parallel test before the server binds it: try another.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        port_ = rurovaz::test::freeLoopbackPort();
        try {
            start(options, passwordFile);
            return;
        } catch (const std::runtime_error&) {
            // A failed attempt can leave a display, and an x11vnc connected to it, behind. Both
            // are ended here because the next attempt needs a fresh start, and because the
            // destructor does not run when the constructor throws.
            endX11vnc();
            display_.reset();
            if (attempt == kAttempts) {
                throw;
            }
        }
    }
}

void VncServer::start(const VncServerOptions& options, const std::optional<std::filesystem::path>& passwordFile) {
    const std::string port = std::to_string(port_);
    if (options.kind == ServerKind::Xvnc) {
        // An explicit list wins over the password: with both set, the list is used as it stands
        // and the password file is still passed along.
        const std::string security = options.xvncSecurity.value_or(options.password ? "VncAuth" : "None");
        // Order matters at the end: the value of -SecurityTypes must directly follow its flag, so
        // further options are added only after it.
        std::vector<std::string> arguments{
            "-geometry",  std::to_string(options.width) + "x" + std::to_string(options.height),
            "-depth",     "24",
            "-rfbport",   port,
            "-localhost", "-SecurityTypes",
            security};
        if (passwordFile) {
            arguments.insert(arguments.end(), {"-PasswordFile", passwordFile->string()});
        }
        if (security.find("X509") != std::string::npos) {
            arguments.insert(arguments.end(),
                             {"-X509Key", (folder_.path() / "key.pem").string(), "-X509Cert", certificate().string()});
        }
        display_ = std::make_unique<rurovaz::test::VirtualDisplay>(
            rurovaz::test::VirtualDisplayOptions{.width = options.width,
                                                 .height = options.height,
                                                 .windowManager = options.windowManager,
                                                 .server = "/usr/bin/Xvnc",
                                                 .serverArguments = arguments});
        // x11vnc_ stays null on this path, which makes endX11vnc do nothing for an Xvnc.
        return;
    }
    display_ = std::make_unique<rurovaz::test::VirtualDisplay>(rurovaz::test::VirtualDisplayOptions{
        .width = options.width, .height = options.height, .windowManager = options.windowManager});
    // Without -forever x11vnc would exit when its first viewer disconnects, and -shared lets
    // several viewers be connected at once.
    std::vector<std::string> arguments{"-display", display_->name(), "-rfbport", port,       "-localhost",
                                       "-forever", "-shared",        "-nocmds",  "-noremote"};
    if (passwordFile) {
        arguments.insert(arguments.end(), {"-rfbauth", passwordFile->string()});
    } else {
        arguments.push_back("-nopw");
    }
    const std::filesystem::path log = folder_.path() / "x11vnc.log";
    x11vnc_ = std::make_unique<ChildProcess>(
        "/usr/bin/x11vnc", ChildOptions{.arguments = arguments, .outputFile = log, .errorsWithOutput = true});
    // Listening on the port, or gone (the port was taken).
    const bool settled = eventually([&] {
        // A zero timeout turns waitExit into a poll, so an x11vnc that quits early ends the wait
        // at once instead of using up the whole time limit.
        return fileContents(log).find("PORT=") != std::string::npos ||
               x11vnc_->waitExit(std::chrono::milliseconds(0)).has_value();
    });
    // Settled may also mean that x11vnc has gone, so the log must name this very port. The newline
    // closes the number: for port 5900 a line "PORT=59001" does not match.
    if (!settled || fileContents(log).find("PORT=" + port + "\n") == std::string::npos) {
        throw std::runtime_error("x11vnc did not listen on port " + port + ": " + fileContents(log));
    }
}

// The members would go in the same order by themselves, but x11vnc_ would then miss the request
// and the wait in endX11vnc. folder_ is declared first and so goes last, after the processes that
// use its files.
VncServer::~VncServer() {
    clients_.clear();
    endX11vnc();
    display_.reset();
}

// Asked to end rather than killed: x11vnc removes its shared-memory segments only on its way out, and killed ones
// stay in the system until its limit of segments is reached and every later X client goes without.
void VncServer::endX11vnc() {
    if (x11vnc_) {
        x11vnc_->terminate();
        x11vnc_->waitExit(std::chrono::seconds(10));
        x11vnc_.reset();
    }
}

// Returns what std::system gives, on Linux a wait status in which exit code 1 arrives as 256, so
// compare it only with 0. A command cut off after 20 seconds also gives a nonzero value. Pass a
// single simple command: DISPLAY and the time limit do not extend past a ";" or "|".
int VncServer::run(const std::string& command) const {
    return std::system(("DISPLAY=" + display_->name() + " timeout 20 " + command + " >/dev/null 2>&1").c_str());
}

void VncServer::start(const std::filesystem::path& program, std::vector<std::string> arguments) {
    clients_.push_back(std::make_unique<ChildProcess>(
        program, ChildOptions{.arguments = std::move(arguments), .environment = {{"DISPLAY", display_->name()}}}));
}

void VncServer::showScene() {
    if (run("xsetroot -solid '#336699'") != 0) {
        throw std::runtime_error("xsetroot failed");
    }
    // xterm closes when its command ends; "exec cat" waits for input and so keeps the window and
    // its text in place.
    start("/usr/bin/xterm", {"-geometry", "32x6+12+14", "-bg", "#ffffcc", "-fg", "#990000", "-title", "scene-text",
                             "-e", "sh", "-c", "printf 'A standard session\\n0123456789 abcdefghij\\n'; exec cat"});
    const std::filesystem::path picture = folder_.path() / "gradient.xwd";
    const std::vector<uint8_t> xwd = gradientXwd(240, 160, "gradient");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before xwud opens it.
    std::ofstream(picture, std::ios::binary)
        .write(reinterpret_cast<const char*>(xwd.data()), static_cast<std::streamsize>(xwd.size()));
    // Without -noclick a mouse click in the window would end xwud. At +300+200 the 240x160 picture
    // ends at 540x360, inside the default 640x480 screen.
    start("/usr/bin/xwud", {"-in", picture.string(), "-geometry", "+300+200", "-noclick"});
    // These are the titles set above: xterm's -title, and the name inside the XWD header, which
    // xwud gives its window.
    for (const char* title : {"scene-text", "gradient"}) {
        if (!eventually([&] { return run(std::string("xdotool search --onlyvisible --name ") + title) == 0; })) {
            throw std::runtime_error(std::string("the window ") + title + " never showed");
        }
    }
}

std::string PictureDifference::describe() const {
    std::ostringstream text;
    text << (sameSize ? "" : "sizes differ; ") << differingPixels << " pixels differ, largest step " << largestStep
         << ", mean " << meanComponent;
    return text.str();
}

PictureDifference comparePictures(Framebuffer& framebuffer, const QImage& screen) {
    PictureDifference difference;
    // Taken before the size is read and held until the return, so neither the size nor the pixels
    // can change during the comparison.
    AutoLock guard(framebuffer.lock());
    difference.sameSize = framebuffer.width() == screen.width() && framebuffer.height() == screen.height();
    if (!difference.sameSize) {
        return difference;
    }
    uint64_t total = 0;
    for (int y = 0; y < screen.height(); ++y) {
        // Reads four bytes per pixel, so the screen must be in a 32-bit format with blue in the
        // lowest byte, such as RGB32.
        const auto* expected = reinterpret_cast<const uint32_t*>(screen.constScanLine(y));
        const uint8_t* actual = framebuffer.row(y);
        for (int x = 0; x < screen.width(); ++x) {
            const uint32_t want = expected[x];
            int largest = 0;
            for (int c = 0; c < 3; ++c) {
                // Component 0 is blue, then green, then red; the fourth byte is left out. For a
                // wanted 0x336699 and a blue byte of 150, the step is 153 - 150 = 3.
                const int step = std::abs(static_cast<int>((want >> (8 * c)) & 0xFF) - actual[x * 4 + c]);
                largest = std::max(largest, step);
                total += static_cast<uint64_t>(step);
            }
            // A pixel counts once however many components differ: steps of 3, 0 and 1 add one
            // pixel and 4 to the total, with 3 as its largest step.
            if (largest > 0) {
                ++difference.differingPixels;
                difference.largestStep = std::max(difference.largestStep, largest);
            }
        }
    }
    difference.meanComponent = static_cast<double>(total) / (3.0 * screen.width() * screen.height());
    return difference;
}

std::vector<uint8_t> gradientXwd(int width, int height, const std::string& name) {
    std::vector<uint8_t> out;
    // 25 words of 4 bytes, then the name and its closing zero: "gradient" gives 100 + 8 + 1 = 109.
    // Pixels start at this offset, so it must match what is written below.
    const uint32_t headerSize = 100 + static_cast<uint32_t>(name.size()) + 1;
    const uint32_t w = static_cast<uint32_t>(width);
    const uint32_t h = static_cast<uint32_t>(height);
    // The 25 header words: version 7, ZPixmap of depth 24 in 32-bit little-endian pixels, a true-colour visual.
    for (const uint32_t word : {headerSize, 7u,        2u,      24u,   w,  h,  0u, 0u, 32u, 0u, 32u, 32u, w * 4,
                                4u,         0xFF0000u, 0xFF00u, 0xFFu, 8u, 0u, 0u, w,  h,   0u, 0u,  0u}) {
        put32(out, word);
    }
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    // A fixed seed makes the picture the same, byte for byte, on each call with the same
    // arguments.
    uint32_t noise = 7;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245 + 12345;
            // The low bits of such a generator repeat quickly, so the upper half is used; the
            // grain is 0 to 4.
            const int grain = static_cast<int>((noise >> 16) % 5);
            // The sum lies between 128 - 100 + 0 = 28 and 128 + 100 + 4 = 232, so the cast to a
            // byte cannot wrap.
            out.push_back(static_cast<uint8_t>(128 + 100 * std::cos(y / 23.0) + grain));        // blue
            out.push_back(static_cast<uint8_t>(128 + 100 * std::sin((x + y) / 41.0) + grain));  // green
            out.push_back(static_cast<uint8_t>(128 + 100 * std::sin(x / 31.0) + grain));        // red
            // Fills the pixel up to 32 bits, in step with the w * 4 bytes per line in the header.
            out.push_back(0);
        }
    }
    return out;
}

}  // namespace rurovaz::viewer::test
