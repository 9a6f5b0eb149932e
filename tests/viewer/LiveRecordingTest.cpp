// Movies recorded from a live session: the real Veskor against agent-sim serving a picture, recording started and
// stopped through the frame's command (where the menu, the toolbar and the hot key lead), the save dialog and the
// closing question answered on the display with xdotool, the file read back with ffprobe and ffmpeg, and a frame
// compared with the remote screen as the view showed it. A line chatted meanwhile is noted on the movie's timeline.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/ipc/WindowTarget.h"
#include "platform/system/ProgramFolder.h"
#include "tests/viewer/DesktopSession.h"
#include "tests/viewer/MovieProbe.h"
#include "viewer/features/CommandNumbers.h"

namespace rurovaz::viewer::test {
namespace {

using ::rurovaz::test::eventually;
using ::rurovaz::test::fileContents;
using Steady = std::chrono::steady_clock;

struct MovieCase {
    const char* name;
    const char* wmvEncoder;  // the encoder name in the service settings
    const char* missingLog;  // the log line of a missing encoder, or nullptr
    const char* extension;
    const char* container;  // ffprobe's names
    const char* codec;
    const char* pixelFormat;
    int framesPerSecond;
    int width;  // what the recording makes of the agent's 321 x 241 screen
    int height;
    std::chrono::seconds runFor;
    double meanErrorBound;  // per channel, of 255, of a decoded frame against the agent's picture
};

constexpr int kScreenWidth = 321;
constexpr int kScreenHeight = 241;

// Gradients and a checker board: smooth areas and sharp edges for the encoder.
QImage agentPicture() {
    QImage picture(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            picture.setPixelColor(
                x, y, QColor(((x / 40 + y / 40) % 2) ? 200 : 40, y * 255 / kScreenHeight, x * 255 / kScreenWidth));
        }
    }
    return picture;
}

class LiveRecordingTest : public ::testing::TestWithParam<MovieCase>, protected DesktopSessionFixture {
protected:
    std::filesystem::path movies() const { return base.path() / "movies"; }
    // The chat lines and cut texts the agent received.
    std::filesystem::path agentTexts() const { return base.path() / "texts.rec"; }

    // The shipped service settings with another WMV encoder name.
    std::filesystem::path serviceSettings(const std::string& encoder) const {
        std::string ini = fileContents(ServiceSettings::locate(platform::programFolder()));
        const std::string key = "wmv_encoder=";
        const size_t at = ini.find(key);
        EXPECT_NE(at, std::string::npos);
        ini.replace(at, ini.find('\n', at) - at, key + encoder);
        const std::filesystem::path file = base.path() / "service.ini";
        std::ofstream(file) << ini;
        return file;
    }

    // The "record" option points the save dialog at the test's folder, so Enter takes the name it proposes.
    void keepMoviesInTheTestFolder() const {
        std::filesystem::create_directories(movies());
        std::filesystem::create_directories(base.path() / "data" / "QORA");
        std::ofstream(base.path() / "data" / "QORA" / "RemoteSetting.ini")
            << "[option]\nrecord=" << movies().string() << "/\n";
    }

    std::optional<std::filesystem::path> movieIn(const std::string& extension) const {
        for (const auto& entry : std::filesystem::directory_iterator(movies())) {
            if (entry.path().extension() == "." + extension) {
                return entry.path();
            }
        }
        return std::nullopt;
    }

    // The remote screen as the view shows it: the agent's picture has no black pixel and sits in the middle of the
    // frame's black view, so it reaches from the middle of the frame to the first black pixel on each side.
    QImage shownPicture() const {
        std::map<std::string, int> geometry;
        std::istringstream lines(display.runTool(
            "xdotool", {"search", "--onlyvisible", "--name", "agent-pc", "getwindowgeometry", "--shell"}));
        for (std::string line; std::getline(lines, line);) {
            if (const size_t equals = line.find('='); equals != std::string::npos) {
                geometry[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
            }
        }
        const QImage screen = display.grab().convertToFormat(QImage::Format_RGB32);
        const QPoint middle(geometry["X"] + geometry["WIDTH"] / 2, geometry["Y"] + geometry["HEIGHT"] / 2);
        const auto black = [&screen](QPoint p) {
            return !screen.rect().contains(p) || (screen.pixel(p) & 0xFFFFFF) == 0;
        };
        QRect shown(middle, middle);
        while (!black(QPoint(shown.left() - 1, middle.y()))) {
            shown.setLeft(shown.left() - 1);
        }
        while (!black(QPoint(shown.right() + 1, middle.y()))) {
            shown.setRight(shown.right() + 1);
        }
        while (!black(QPoint(middle.x(), shown.top() - 1))) {
            shown.setTop(shown.top() - 1);
        }
        while (!black(QPoint(middle.x(), shown.bottom() + 1))) {
            shown.setBottom(shown.bottom() + 1);
        }
        return screen.copy(shown);
    }

    bool windowShown(const std::string& title) const {
        return runOnDisplay("xdotool search --onlyvisible --name '" + title + "'") == 0;
    }
    // The first visible window titled `title` on the display is activated and given `key`.
    void press(const std::string& title, const std::string& key) const {
        if (runOnDisplay("xdotool search --onlyvisible --name '" + title + "' windowactivate --sync") == 0) {
            runOnDisplay("xdotool key " + key);
        }
    }
};

TEST_P(LiveRecordingTest, TheMovieOfTheSessionHoldsTheAgentsPicture) {
    if (!movieToolsPresent()) {
        GTEST_SKIP() << "ffprobe and ffmpeg are not installed";
    }
    const MovieCase& c = GetParam();
    const QImage picture = agentPicture();
    const std::filesystem::path png = base.path() / "agent.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string()), "PNG"));
    keepMoviesInTheTestFolder();
    ASSERT_EQ(runOnDisplay("setxkbmap us"), 0);  // the chat line is typed on the US layout
    Session session =
        startSession({"--png", png.string(), "--name", "agent-pc", "--text-record", agentTexts().string()},
                     {{"RUROVAZ_SERVICE_INI", serviceSettings(c.wmvEncoder).string()}});

    std::optional<platform::WindowInfo> frame;
    ASSERT_TRUE(eventually([&frame] { return (frame = platform::findWindowByClass("QORA_Viewer")).has_value(); }))
        << fileContents(viewerLog());
    ASSERT_TRUE(eventually([&] { return runOnDisplay("xdotool search --onlyvisible --name agent-pc") == 0; }));
    platform::WindowTarget target(*frame);

    target.command(command::kRecording, platform::Delivery::Post);
    // The save dialog proposes "remote_<date>_<time>.<extension>" in the test's folder; Enter takes it (again
    // while the dialog is still there: a key typed before it had the focus is lost).
    std::optional<std::filesystem::path> movie;
    ASSERT_TRUE(eventually([&] {
        if ((movie = movieIn(c.extension))) {
            return true;
        }
        if (windowShown("Save")) {
            press("Save", "Return");
        }
        return false;
    })) << fileContents(viewerLog());
    // The file is made with the first frame; from here the movie runs for the case's length of real time.
    const Steady::time_point firstFrame = Steady::now();
    const QImage shown = shownPicture();  // before the chat window covers a part of the view
    // Meanwhile the operator chats: the chat command opens the window, a line typed there goes to the agent.
    target.command(command::kChat, platform::Delivery::Post);
    ASSERT_TRUE(eventually([&] { return windowShown("채팅창"); })) << fileContents(viewerLog());
    ASSERT_EQ(runOnDisplay("xdotool search --onlyvisible --name 채팅창 windowactivate --sync"), 0);
    ASSERT_EQ(runOnDisplay("xdotool type --delay 30 'hello agent'"), 0);
    ASSERT_EQ(runOnDisplay("xdotool key Return"), 0);
    EXPECT_TRUE(eventually([&] { return fileContents(agentTexts()) == "chat hello agent\\n\n"; }))
        << fileContents(agentTexts());
    std::this_thread::sleep_until(firstFrame + c.runFor);
    const Steady::time_point stopped = Steady::now();
    target.command(command::kRecording, platform::Delivery::Post);
    // The writer is released before the question whether to open the movie's folder; Escape answers no. On a
    // loaded machine the viewer may take the stop a while after it was sent: the movie ends between the two.
    ASSERT_TRUE(eventually([&] { return windowShown("^Veskor$"); })) << fileContents(viewerLog());
    const Steady::time_point asked = Steady::now();
    press("^Veskor$", "Escape");

    const std::string log = fileContents(viewerLog());
    if (c.missingLog != nullptr) {
        EXPECT_NE(log.find(c.missingLog), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("recording error"), std::string::npos) << log;
    EXPECT_TRUE(movie->filename().string().starts_with("remote_")) << *movie;
    // The timeline beside the movie notes the commands and the operator's line, never its words.
    std::filesystem::path timelinePath = *movie;
    const std::string timeline = fileContents(timelinePath.replace_extension(".txt"));
    EXPECT_NE(timeline.find("\tcommand\tcommand 40037\n"), std::string::npos) << timeline;
    EXPECT_NE(timeline.find("\tchat\tline sent\n"), std::string::npos) << timeline;
    EXPECT_EQ(timeline.find("hello"), std::string::npos) << timeline;

    const auto probed = probe(*movie);
    EXPECT_EQ(probed.at("format_name"), c.container);
    EXPECT_EQ(probed.at("codec_name"), c.codec);
    EXPECT_EQ(probed.at("pix_fmt"), c.pixelFormat);
    EXPECT_EQ(probed.at("r_frame_rate"), std::to_string(c.framesPerSecond) + "/1");
    EXPECT_EQ(probed.at("width"), std::to_string(c.width));
    EXPECT_EQ(probed.at("height"), std::to_string(c.height));
    // One frame when the file was made, then one a period until the stop; the commands' way through the frame
    // and a loaded machine's late ticks move that by a frame or two.
    const double seconds = std::chrono::duration<double>(stopped - firstFrame).count();
    const double secondsBeforeAsked = std::chrono::duration<double>(asked - firstFrame).count();
    const auto framesIn = [&c](double run) { return 1 + static_cast<int>(std::floor(run * c.framesPerSecond)); };
    const int frames = std::stoi(probed.at("nb_read_frames"));
    EXPECT_GE(frames, framesIn(seconds) - 2) << "stop sent after " << seconds << " s";
    EXPECT_LE(frames, framesIn(secondsBeforeAsked) + 2) << "stopped before " << secondsBeforeAsked << " s";

    ASSERT_EQ(shown.size(), picture.size()) << "the view shows the agent's screen at its size";
    // The session's pixels drop the colours' lowest bits; the view shows the agent's picture otherwise.
    const QImage shownRgb = shown.convertToFormat(QImage::Format_RGB888);
    std::string shownBytes;
    for (int y = 0; y < shownRgb.height(); ++y) {
        shownBytes.append(reinterpret_cast<const char*>(shownRgb.constScanLine(y)), shownRgb.width() * 3);
    }
    EXPECT_LT(
        meanError(shownBytes, kScreenWidth, kScreenHeight, [&picture](int y) { return picture.constScanLine(y); }),
        4.0);
    const double error = meanError(decodedFrame(*movie, frames - 1), c.width, c.height,
                                   [&shown](int y) { return shown.constScanLine(y); });
    EXPECT_GE(error, 0.0) << "the decoded frame has another size";
    EXPECT_LE(error, c.meanErrorBound);
    std::printf("%s: %d frames in %.2f s, last frame's mean error per channel %.2f of 255\n", c.name, frames, seconds,
                error);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LiveRecordingTest,
    ::testing::Values(
        // WMV2 takes even sides only: the last column and row are left out.
        MovieCase{"Wmv", "wmv2", nullptr, "wmv", "asf", "wmv2", "yuv420p", 4, 320, 240, std::chrono::seconds(3), 4.0},
        // Without the encoder: uncompressed bitmap frames, bottom-up as a bitmap keeps them, exact.
        MovieCase{"AviWithoutTheEncoder", "wmv2-not-installed", "wmv2-not-installed library doesn't exist.", "avi",
                  "avi", "rawvideo", "bgra", 1, 321, 241, std::chrono::seconds(4), 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::viewer::test
