#pragma once

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"
#include "viewer/core/Framebuffer.h"

namespace rurovaz::viewer::test {

enum class ServerKind { X11vnc, Xvnc };

struct VncServerOptions {
    ServerKind kind = ServerKind::X11vnc;
    // VNC Authentication with this password; none: security type None.
    std::optional<std::string> password{};
    // Xvnc only: its SecurityTypes list, when not the one the password implies (VncAuth or None). With an X509
    // type a self-signed certificate is made for it.
    std::optional<std::string> xvncSecurity{};
    bool windowManager = false;
    int width = 640;
    int height = 480;
};

// A standard VNC server of its own for one test, on a free port of 127.0.0.1:
// x11vnc serving an Xvfb display, or Xvnc, which is its own X display. Every
// process is ended by its pid when the object goes.
class VncServer {
public:
    explicit VncServer(VncServerOptions options);
    ~VncServer();

    uint16_t port() const { return port_; }
    const rurovaz::test::VirtualDisplay& display() const { return *display_; }
    const std::filesystem::path& folder() const { return folder_.path(); }
    // Xvnc with an X509 security type: its self-signed certificate for 127.0.0.1 (PEM), the authority to trust.
    std::filesystem::path certificate() const { return folder_.path() / "cert.pem"; }

    // An X client run to its end on the server's display, bounded in time; its exit code.
    int run(const std::string& command) const;
    // An X client that stays, ended with the server.
    void start(const std::filesystem::path& program, std::vector<std::string> arguments);

    // The test picture: a blue root, a terminal, and a smooth gradient (so that JPEG has something to do), each
    // waited for until it shows.
    void showScene();

private:
    // The server on port_; throws std::runtime_error when it does not come up there.
    void start(const VncServerOptions& options, const std::optional<std::filesystem::path>& passwordFile);
    void endX11vnc();

    rurovaz::test::TempDir folder_;
    uint16_t port_ = 0;
    std::unique_ptr<rurovaz::test::VirtualDisplay> display_;
    std::unique_ptr<rurovaz::test::ChildProcess> x11vnc_;
    std::vector<std::unique_ptr<rurovaz::test::ChildProcess>> clients_;
};

// How far the viewer's picture is from the server's screen.
struct PictureDifference {
    bool sameSize = false;
    int64_t differingPixels = 0;
    int largestStep = 0;         // the largest difference of one colour component
    double meanComponent = 0.0;  // the mean difference of all colour components

    std::string describe() const;
};
PictureDifference comparePictures(Framebuffer& framebuffer, const QImage& screen);

// A 24-bit XWD picture (what xwud shows) of a smooth gradient with a little grain.
std::vector<uint8_t> gradientXwd(int width, int height, const std::string& name);

}  // namespace rurovaz::viewer::test
