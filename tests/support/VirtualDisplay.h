#pragma once

#include <QImage>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace rurovaz::test {

struct VirtualDisplayOptions {
    int width = 1280;
    int height = 1024;
    // Starts openbox on the display, for tests that move, raise or fill the screen with windows;
    // the display is ready once openbox frames the windows mapped on it.
    bool windowManager = false;
    // Another X server in place of Xvfb (TigerVNC's Xvnc): its program and the arguments that take the place of
    // Xvfb's screen argument. It must understand -displayfd, -nolisten and -noreset as Xvfb does.
    std::filesystem::path server = "/usr/bin/Xvfb";
    std::optional<std::vector<std::string>> serverArguments{};
};

// An X server of its own for one test (Xvfb, or another X server, on a display number it picks itself,
// so parallel tests never meet). Xvfb and the window manager are ended by their
// pids when the object goes.
class VirtualDisplay {
public:
    explicit VirtualDisplay(VirtualDisplayOptions options = {});
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", as DISPLAY and the X tools' -display option take it.
    const std::string& name() const { return name_; }
    // What a program started on this display needs in its environment.
    std::map<std::string, std::string> environment() const;

    // What an X tool (a program in /usr/bin) run on this display prints on its standard output.
    std::string runTool(const std::string& tool, std::vector<std::string> arguments) const;

    // The whole screen as the X server shows it now. Throws std::runtime_error when it cannot be read.
    QImage grab() const;
    // grab(), also saved as a PNG file at `path` (folders made as needed).
    QImage saveScreenshot(const std::filesystem::path& path) const;

private:
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> windowManager_;
};

}  // namespace rurovaz::test
