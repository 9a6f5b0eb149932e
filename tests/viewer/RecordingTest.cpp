// Pictures and movies of the remote screen: the save rules, the movie writer's files as ffprobe and ffmpeg read
// them back, the capture timer on the manual clock, and the timeline beside a movie.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "common/core/Log.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/MovieProbe.h"
#include "tests/viewer/RecordingFixture.h"
#include "viewer/features/CaptureFeatureCommands.h"
#include "viewer/features/RemoteSettings.h"
#include "viewer/features/Screenshot.h"
#include "viewer/features/SettingsFolderOption.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer::test {
namespace {

using namespace std::chrono_literals;
using rurovaz::test::eventually;
using rurovaz::test::fileContents;
using rurovaz::test::LogCapture;
using rurovaz::test::TempDir;

// Gives the same answer for whatever encoder name is asked, so a test picks the format without
// depending on the FFmpeg of the machine.
struct FixedLookup final : EncoderLookup {
    bool present;
    explicit FixedLookup(bool present) : present(present) {}
    bool hasEncoder(const std::string&) const override { return present; }
};

// Mean error of a decoded frame against the framebuffer's top-left area of the movie's size.
double framebufferError(const std::string& rgb, const Framebuffer& framebuffer, int width, int height) {
    // The rows are read from the framebuffer at the time of the call, so it must still hold the
    // picture that was recorded. Width and height are the movie's and may be smaller than the
    // framebuffer's, as with 320 x 240 out of 321 x 241.
    return meanError(rgb, width, height, [&framebuffer](int y) { return framebuffer.row(y); });
}

// A recorder made in a test body is a local variable, so it is destroyed before these members,
// while the clock, ring and framebuffer still exist.
class RecordingTest : public ::testing::Test {
protected:
    RecordingTest() {
        // With the option at "none", an existing user folder is what the save dialog starts in.
        // The folder must also exist for filesIn, because directory_iterator throws on a missing
        // one.
        std::filesystem::create_directories(videos());
        std::filesystem::create_directories(program());
        framebuffer.resize(160, 120);
        paintTestPattern(framebuffer);
    }

    std::filesystem::path videos() const { return folder.path() / "Videos"; }
    std::filesystem::path program() const { return folder.path() / "program"; }
    // The local time is passed as a function that returns the same moment on each call, so file
    // names and timeline dates stay put while the manual clock moves.
    CaptureContext context(bool allowed = true) {
        return {.framebuffer = framebuffer,
                .captureAllowed = allowed,
                .prompts = prompts,
                .desktop = desktop,
                .localTime = fixedLocalTime};
    }
    // The recorder is returned as a temporary and so built directly in the caller's variable; it
    // needs no move or copy. The capture right is settled here, when the recorder is made.
    ScreenRecorder recorder(const MovieFormat& format, bool allowed = true) {
        return ScreenRecorder(context(allowed), format, option, {.userFolder = videos(), .programFolder = program()},
                              ring, clock);
    }
    // Advances the capture timer one period at a time until the running recording holds `frames` frames.
    void recordFrames(ScreenRecorder& running, int frames) {
        // The period comes from the format: 250 ms for WMV, one second for AVI.
        const auto period = running.format().capturePeriod();
        // `frames` is a total, not an addition: with one frame already recorded, a call with 3
        // advances the clock twice.
        for (int frame = running.framesRecorded() + 1; frame <= frames; ++frame) {
            clock.advance(period);
            // Each tick is waited for before the next, so ticks cannot pile up, and a tick that
            // yielded two frames would fail the equality. A failed assertion leaves only this
            // helper; the calling test runs on.
            ASSERT_TRUE(eventually([&] { return running.framesRecorded() == frame; })) << "frame " << frame;
        }
    }
    size_t filesIn(const std::filesystem::path& where) const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(where), {}));
    }

    // Declared first and so destroyed last: the folder outlives the other members, including those
    // of derived fixtures.
    TempDir folder;
    Framebuffer framebuffer;
    ScriptedPrompts prompts;
    // `chosen` starts empty, so a test that sets no path gets a cancelled dialog.
    ScriptedDesktop desktop;
    KeptOption option;
    CountedRing ring;
    ManualClock clock;
};

TEST(MovieKind, TheSessionRecordsAviWhenTheWmvEncoderIsMissing) {
    // Must exist before the lookup runs, since the message is logged during that call.
    LogCapture log;
    EXPECT_STREQ(sessionMovieFormat(FixedLookup(false), "wmv2").name, "avi");
    EXPECT_TRUE(log.contains("wmv2 library doesn't exist."));
    const MovieFormat present = sessionMovieFormat(FixedLookup(true), "wmv2");
    EXPECT_STREQ(present.name, "wmv");
    EXPECT_EQ(present.encoder, "wmv2");
    // This machine's FFmpeg has the encoder, so the real lookup picks WMV; an encoder of another name it lacks.
    EXPECT_STREQ(sessionMovieFormat(FfmpegEncoderLookup(), "wmv2").name, "wmv");
    EXPECT_STREQ(sessionMovieFormat(FfmpegEncoderLookup(), "wmv2-absent").name, "avi");
    EXPECT_TRUE(log.contains("wmv2-absent library doesn't exist."));
}

TEST(CaptureFileName, IsTheLocalDateAndTimeWithZeroPaddedFields) {
    std::tm local{};
    // Month, day, hour, minute and second all have one digit, so a missing zero would show. Month
    // 0 must come out as 01.
    local.tm_year = 2027 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 8;
    local.tm_sec = 9;
    EXPECT_EQ(captureFileName(local, "png"), "remote_20270105_070809.png");
    EXPECT_EQ(captureFileName(fixedLocalTime(), "wmv"), "remote_20261218_051002.wmv");
}

struct StartFolderCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::string stored;
    bool settingsReady;
    bool userFolderExists;
    const char* expected;  // "stored", "user" or "program"
    bool logsMissingFolder;
};

class StartFolder : public ::testing::TestWithParam<StartFolderCase> {};

// Each case builds its folders anew in its own temporary directory. A user folder that should be
// missing is simply not created.
TEST_P(StartFolder, FollowsTheOptionThenTheUserFolderThenTheProgramFolder) {
    const StartFolderCase& c = GetParam();
    TempDir folder;
    const CaptureFolders folders{.userFolder = folder.path() / "Pictures", .programFolder = folder.path() / "bin"};
    if (c.userFolderExists) {
        std::filesystem::create_directories(folders.userFolder);
    }
    KeptOption option;
    option.folder = c.stored;
    option.ready = c.settingsReady;
    LogCapture log;
    // The last argument is a printf-style format for the log line; its %x is filled with the error
    // code, which the check below expects to be 2.
    const auto chosen = saveStartFolder(option, folders, "SHGetSpecialFolderPath(CSIDL_MYPICTURES) 호출 실패 0x%x");
    // Made a std::string so that the comparisons below look at the text; two const char pointers
    // would be compared by address.
    const std::string expected = c.expected;
    EXPECT_EQ(chosen, expected == "stored" ? std::filesystem::path(c.stored)
                      : expected == "user" ? folders.userFolder
                                           : folders.programFolder);
    // Checked in both directions: a message logged in a case that expects none fails too.
    EXPECT_EQ(log.contains("SHGetSpecialFolderPath(CSIDL_MYPICTURES) 호출 실패 0x2"), c.logsMissingFolder);
}

// A stored folder wins even before the settings are ready, and the test never creates /srv/shots/,
// so it is taken as it stands. With "none" and settings not ready, the program folder is chosen
// although the user folder exists, and nothing is logged.
INSTANTIATE_TEST_SUITE_P(Rules, StartFolder,
                         ::testing::Values(StartFolderCase{"StoredFolder", "/srv/shots/", true, true, "stored", false},
                                           StartFolderCase{"StoredBeforeSettingsReady", "/srv/shots/", false, true,
                                                           "stored", false},
                                           StartFolderCase{"NoneTakesUserFolder", "none", true, true, "user", false},
                                           StartFolderCase{"EmptyTakesUserFolder", "", true, true, "user", false},
                                           StartFolderCase{"MissingUserFolder", "none", true, false, "program", true},
                                           StartFolderCase{"SettingsNotReady", "none", false, true, "program", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingTest, WithoutTheEncoderTheRecordingIsAnAviOfOneFramePerSecond) {
    const MovieFormat format = sessionMovieFormat(FixedLookup(false), "wmv2");
    desktop.chosen = videos() / "session.avi";
    {
        // The recorder is never stopped by command: leaving the block destroys it, which must
        // finish the file before probe reads it.
        ScreenRecorder running = recorder(format);
        running.startOrStopRecording();
        ASSERT_EQ(desktop.requests.size(), 1u);
        EXPECT_EQ(desktop.requests[0].fileName, "remote_20261218_051002.avi");
        EXPECT_EQ(desktop.requests[0].filter, "AVI File(*.avi)");
        EXPECT_EQ(desktop.requests[0].defaultSuffix, "avi");
        EXPECT_EQ(desktop.requests[0].startFolder, videos());
        // Three quarters of a second give no frame; the whole second gives the first.
        clock.advance(750ms);
        clock.advance(250ms);
        ASSERT_TRUE(eventually([&] { return running.framesRecorded() == 1; }));
        // Two more ticks, for three frames in total.
        recordFrames(running, 3);
    }
    const auto probed = probe(videos() / "session.avi");
    EXPECT_EQ(probed.at("format_name"), "avi");
    EXPECT_EQ(probed.at("r_frame_rate"), "1/1");
    EXPECT_EQ(probed.at("nb_read_frames"), "3");
}

TEST_F(RecordingTest, AviFramesAreTheFramebufferUncompressedWith32BitBitmapHeader) {
    framebuffer.resize(63, 47);  // odd sides are kept as they are
    // The gradients depend on the size, so the pattern is painted again after the resize.
    paintTestPattern(framebuffer);
    desktop.chosen = videos() / "raw.avi";
    // Answers OK to the question asked after the stop, so the folder of the movie is opened.
    prompts.answer = true;
    ScreenRecorder running = recorder(aviMovieFormat());
    running.startOrStopRecording();
    recordFrames(running, 2);
    running.startOrStopRecording();
    EXPECT_EQ(prompts.confirmed, std::vector<std::string>{text::k241OpenMovieFolder});
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(desktop.openedFolders, std::vector<std::filesystem::path>{videos()});

    const std::filesystem::path movie = videos() / "raw.avi";
    const auto probed = probe(movie);
    EXPECT_EQ(probed.at("codec_name"), "rawvideo");
    EXPECT_EQ(probed.at("width"), "63");
    EXPECT_EQ(probed.at("height"), "47");
    EXPECT_EQ(probed.at("nb_read_frames"), "2");
    // Frames count from 0, so this is the second one. Nothing is compressed, so the error must be
    // exactly zero.
    EXPECT_EQ(framebufferError(decodedFrame(movie, 1), framebuffer, 63, 47), 0.0);

    // The stream format: a 40-byte bitmap-info header, width, positive height (bottom-up rows), 1 plane,
    // 32 bits, no compression, width x height x 4 bytes.
    const std::string bytes = fileContents(movie);
    const auto strf = bytes.find("strf");
    ASSERT_NE(strf, std::string::npos);
    // The length is given because the bytes contain zeros, at which a plain C string would end. It
    // is 4 + 4 + 4 + 2 + 2 + 4 + 4 = 24, with the low byte first: 0x2e44 is 11844.
    const std::string expected(
        "\x28\x00\x00\x00"   // size 40
        "\x3f\x00\x00\x00"   // width 63
        "\x2f\x00\x00\x00"   // height 47
        "\x01\x00"           // planes
        "\x20\x00"           // bits
        "\x00\x00\x00\x00"   // BI_RGB
        "\x44\x2e\x00\x00",  // 63 * 47 * 4 = 11844
        24);
    // Skips 8 bytes after the find: the four letters "strf" and the four-byte chunk size, to reach
    // the header itself.
    EXPECT_EQ(bytes.substr(strf + 8, 24), expected);
}

TEST_F(RecordingTest, WmvIsWmv2InAsfAtFourFramesPerSecondCloseToTheFramebuffer) {
    framebuffer.resize(321, 241);  // the encoder takes even sides only: the last column and row are left out
    paintTestPattern(framebuffer);
    desktop.chosen = videos() / "session.wmv";
    ScreenRecorder running = recorder(wmvMovieFormat("wmv2"));
    running.startOrStopRecording();
    EXPECT_EQ(desktop.requests.at(0).fileName, "remote_20261218_051002.wmv");
    EXPECT_EQ(desktop.requests.at(0).filter, "WMV File(*.wmv)");
    // The ring shows as soon as recording starts, before the clock has moved or a frame exists.
    EXPECT_TRUE(ring.shown);
    // Eight periods of 250 ms make the two seconds expected in the file.
    recordFrames(running, 8);
    running.startOrStopRecording();
    EXPECT_FALSE(ring.shown);
    EXPECT_TRUE(desktop.openedFolders.empty());  // the 241 question was answered Cancel

    const std::filesystem::path movie = videos() / "session.wmv";
    const auto probed = probe(movie);
    EXPECT_EQ(probed.at("format_name"), "asf");
    EXPECT_EQ(probed.at("codec_name"), "wmv2");
    EXPECT_EQ(probed.at("r_frame_rate"), "4/1");
    EXPECT_EQ(probed.at("width"), "320");
    EXPECT_EQ(probed.at("height"), "240");
    EXPECT_EQ(probed.at("nb_read_frames"), "8");  // 2 s at 4 frames a second
    // Lossy, but within 4 levels of 255 on average per channel.
    const double error = framebufferError(decodedFrame(movie, 5), framebuffer, 320, 240);
    // Without this a negative result would pass the upper bound.
    EXPECT_GE(error, 0.0);
    EXPECT_LT(error, 4.0);
    std::printf("WMV frame 5 mean error per channel: %.2f of 255\n", error);
}

TEST_F(RecordingTest, AFailedWmvSetUpIsLoggedOnEveryTickUntilStopped) {
    // The parent folder does not exist, so the output cannot be opened. The start itself still
    // succeeds; the failure appears only with the ticks.
    desktop.chosen = folder.path() / "no-such-folder" / "session.wmv";
    LogCapture log;
    ScreenRecorder running = recorder(wmvMovieFormat("wmv2"));
    running.startOrStopRecording();
    const auto failures = [&log] {
        int count = 0;
        for (const std::string& message : log.messages()) {
            // Compares the whole message, so a line with more or other text does not count.
            count += message == "wmv recording error Unable to Set Output Filename";
        }
        return count;
    };
    for (int tick = 1; tick <= 3; ++tick) {
        clock.advance(250ms);
        // Exactly one failure per tick: the set-up is tried again each period, and the recording
        // stays on meanwhile.
        ASSERT_TRUE(eventually([&] { return failures() == tick; })) << "tick " << tick;
        EXPECT_TRUE(running.recording());
    }
    running.startOrStopRecording();
    EXPECT_FALSE(running.recording());
    // Four more periods pass after the stop, and the count must stay at three.
    clock.advance(1s);
    EXPECT_EQ(failures(), 3);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "no-such-folder"));
}

TEST_F(RecordingTest, TeardownEndsTheMovieWithoutAsking) {
    desktop.chosen = videos() / "teardown.wmv";
    {
        ScreenRecorder running = recorder(wmvMovieFormat("wmv2"));
        running.startOrStopRecording();
        // The last frame counted must also reach the file: destroying the recorder may lose none
        // of the four.
        recordFrames(running, 4);
    }
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(prompts.confirmed.empty());
    EXPECT_FALSE(ring.shown);
    EXPECT_EQ(probe(videos() / "teardown.wmv").at("nb_read_frames"), "4");
}

TEST_F(RecordingTest, AFramebufferOfANewSizeIsScaledToTheMovie) {
    desktop.chosen = videos() / "resized.avi";
    ScreenRecorder running = recorder(aviMovieFormat());
    running.startOrStopRecording();
    recordFrames(running, 1);
    {
        // The lock is held over both steps, so a capture that takes the same lock cannot see the
        // new size with the old content.
        AutoLock hold(framebuffer.lock());
        framebuffer.resize(80, 60);
        framebuffer.fill({0, 0, 80, 60}, 0x00336699);
    }
    // One AVI period, for the first frame taken at the new size.
    clock.advance(1s);
    ASSERT_TRUE(eventually([&] { return running.framesRecorded() == 2; }));
    // Ends the movie without a question, so the file is complete before it is probed.
    running.stopAtTeardown();
    const auto probed = probe(videos() / "resized.avi");
    // The movie keeps the 160 x 120 it began with, though the framebuffer is now 80 x 60.
    EXPECT_EQ(probed.at("width"), "160");
    EXPECT_EQ(probed.at("nb_read_frames"), "2");
    const std::string rgb = decodedFrame(videos() / "resized.avi", 1);
    ASSERT_EQ(rgb.size(), 160u * 120 * 3);
    // A single flat colour is unchanged by scaling, so the first pixel can be compared exactly:
    // 0x00336699 is red 33, green 66, blue 99.
    EXPECT_EQ(rgb.substr(0, 3), std::string("\x33\x66\x99", 3));
}

enum class Command { Screenshot, Recording };

struct CommandCase {
    const char* name;
    Command command;
};

// Uses WithParamInterface rather than TestWithParam because RecordingTest already derives from
// ::testing::Test, and a second such base would be ambiguous.
class CaptureCommand : public RecordingTest, public ::testing::WithParamInterface<CommandCase> {
protected:
    void run(ScreenRecorder& movies) {
        if (GetParam().command == Command::Screenshot) {
            // The screenshot takes its capture right from `allowed` at this call, while the
            // recorder received its own when it was built. A test of the missing right therefore
            // has to withhold it in both places.
            saveScreenshot(context(allowed), option, {.userFolder = videos(), .programFolder = program()});
        } else {
            movies.startOrStopRecording();
        }
    }
    bool allowed = true;
};

TEST_P(CaptureCommand, WithoutTheCaptureRightShows282AndCreatesNothing) {
    allowed = false;
    // A path is ready to be chosen, so only the missing right can stop the command; with a
    // cancelled dialog the test would prove nothing.
    desktop.chosen = videos() / "forbidden.file";
    ScreenRecorder movies = recorder(aviMovieFormat(), false);
    run(movies);
    EXPECT_EQ(prompts.informed, std::vector<std::string>{text::k282NoCaptureRight});
    // The refusal comes before the save dialog, so no request is made.
    EXPECT_TRUE(desktop.requests.empty());
    EXPECT_TRUE(desktop.pictures.empty());
    EXPECT_FALSE(movies.recording());
    EXPECT_FALSE(ring.shown);
    EXPECT_EQ(option.stores, 0);
    EXPECT_EQ(filesIn(videos()), 0u);
}

TEST_P(CaptureCommand, ACancelledSaveDialogLeavesTheFlagAndTheOptionUnchanged) {
    // Appending an empty name adds the trailing separator, the form in which a chosen folder is
    // stored. `chosen` is left empty, which cancels the dialog.
    option.folder = (videos() / "").string();
    ScreenRecorder movies = recorder(aviMovieFormat());
    run(movies);
    ASSERT_EQ(desktop.requests.size(), 1u);
    // "Videos" and "Videos/" are different paths to std::filesystem, so the expected path needs
    // the separator too.
    EXPECT_EQ(desktop.requests[0].startFolder, videos() / "");
    EXPECT_EQ(option.stores, 0);
    EXPECT_EQ(option.folder, (videos() / "").string());
    EXPECT_FALSE(movies.recording());
    EXPECT_FALSE(ring.shown);
    EXPECT_TRUE(desktop.pictures.empty());
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_EQ(filesIn(videos()), 0u);
}

// Both tests above run once for each command, which holds the screenshot and the recording to the
// same rules.
INSTANTIATE_TEST_SUITE_P(Commands, CaptureCommand,
                         ::testing::Values(CommandCase{"Screenshot", Command::Screenshot},
                                           CommandCase{"Recording", Command::Recording}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordingTest, AScreenshotIsTheFramebufferAndKeepsItsFolder) {
    // The "shots" folder is never created; the scripted desktop only keeps the picture, and the
    // option takes the folder from the chosen path.
    const std::filesystem::path chosen = folder.path() / "shots" / "picture.png";
    desktop.chosen = chosen;
    prompts.answer = true;
    saveScreenshot(context(), option, {.userFolder = videos(), .programFolder = program()});
    ASSERT_EQ(desktop.requests.size(), 1u);
    EXPECT_EQ(desktop.requests[0].fileName, "remote_20261218_051002.png");
    EXPECT_EQ(desktop.requests[0].filter, "PNG File(*.PNG)");
    EXPECT_EQ(desktop.requests[0].defaultSuffix, "png");
    EXPECT_EQ(option.folder, (folder.path() / "shots").string() + "/");
    ASSERT_EQ(desktop.pictures.size(), 1u);
    EXPECT_EQ(desktop.pictures[0].width, 160);
    EXPECT_EQ(desktop.pictures[0].height, 120);
    // Compares all 160 * 120 * 4 = 76800 bytes in one go, which relies on the framebuffer's rows
    // lying one after another without gaps.
    EXPECT_EQ(0, std::memcmp(desktop.pictures[0].pixels.data(), framebuffer.row(0), 160 * 120 * 4));
    EXPECT_EQ(prompts.asked, std::vector<std::string>{text::k250OpenPictureFolder});
    EXPECT_EQ(desktop.openedFolders, std::vector<std::filesystem::path>{folder.path() / "shots"});
}

TEST_F(RecordingTest, AScreenshotThatCannotBeWrittenShows251AndAsksNothing) {
    desktop.chosen = folder.path() / "picture.png";
    // The picture is still handed over, but the write is reported as failed, which must lead to
    // the warning in place of the question about opening the folder.
    desktop.pictureWritten = false;
    LogCapture log;
    saveScreenshot(context(), option, {.userFolder = videos(), .programFolder = program()});
    EXPECT_EQ(prompts.warned, std::vector<std::string>{text::k251PictureNotSaved});
    EXPECT_TRUE(prompts.asked.empty());
    EXPECT_TRUE(log.contains("not saved"));
}

TEST_F(RecordingTest, TheTimelineBesideTheMovieHasOneTimedLinePerEvent) {
    desktop.chosen = videos() / "audit.avi";
    ScreenRecorder running = recorder(aviMovieFormat());
    // Nothing is recording yet, so this event must leave no line; the same holds for the one after
    // the stop.
    running.noteEvent(TimelineEvent::ChatLine, "before the recording");
    running.startOrStopRecording();
    clock.advance(1250ms);
    running.noteEvent(TimelineEvent::ChatLine, "line received");
    // The line break and the tab each become a space in the file, since they would otherwise split
    // the event over two lines or add a column.
    running.noteEvent(TimelineEvent::FileTransfer, "download report\n.txt\t12 bytes");
    // 1.250 s + 61 s = 62.250 s, written as 00:01:02.250.
    clock.advance(61s);
    running.noteEvent(TimelineEvent::CommandSent, "40003");
    running.noteEvent(TimelineEvent::ClipboardExchange, "sent");
    running.stopAtTeardown();
    running.noteEvent(TimelineEvent::ChatLine, "after the recording");
    // The first column repeats because the local time is fixed; only the offset follows the manual
    // clock. The recorder adds the started and stopped lines itself.
    EXPECT_EQ(fileContents(videos() / "audit.txt"),
              "2026-12-18 05:10:02\t+00:00:00.000\trecording\tstarted audit.avi\n"
              "2026-12-18 05:10:02\t+00:00:01.250\tchat\tline received\n"
              "2026-12-18 05:10:02\t+00:00:01.250\tfile\tdownload report .txt 12 bytes\n"
              "2026-12-18 05:10:02\t+00:01:02.250\tcommand\t40003\n"
              "2026-12-18 05:10:02\t+00:01:02.250\tclipboard\tsent\n"
              "2026-12-18 05:10:02\t+00:01:02.250\trecording\tstopped\n");
}

}  // namespace
}  // namespace rurovaz::viewer::test

namespace rurovaz::viewer::test {
namespace {

// The session's capture commands as the viewer composes them: the folders chosen are kept in the settings file's
// "shot" and "record" options, the picture is the framebuffer and the recording toggles with its ring.
class CaptureCommandsTest : public RecordingTest {
protected:
    std::filesystem::path settingsPath() const { return folder.path() / RemoteSettings::kFileName; }

    // Declared before the two options, which are built from it; members are constructed in this
    // order.
    RemoteSettings settings{settingsPath()};
    SettingsFolderOption shotOption{settings, option::kShotFolder};
    SettingsFolderOption recordOption{settings, option::kRecordFolder};
    LoggingFeatureCommands others;
};

TEST_F(CaptureCommandsTest, APictureIsTheFramebufferAndItsFolderIsSavedAsShot) {
    // The commands need a recorder to be built, but this one is never started.
    ScreenRecorder idle(context(), aviMovieFormat(), recordOption, {videos(), program()}, ring, clock);
    CaptureFeatureCommands commands({context(), shotOption, {videos(), program()}}, idle, others);
    desktop.chosen = folder.path() / "shots" / "picture.png";
    commands.savePicture();
    ASSERT_EQ(desktop.pictures.size(), 1u);
    // The size is asserted first because memcmp reads that many bytes from the picture.
    ASSERT_EQ(desktop.pictures[0].pixels.size(), 160u * 120u * 4u);
    EXPECT_EQ(0, std::memcmp(desktop.pictures[0].pixels.data(), framebuffer.row(0), 160 * 120 * 4));
    // A fresh RemoteSettings reads the file again, so the value must have reached the disk, not
    // just the fixture's object.
    EXPECT_EQ(RemoteSettings(settingsPath()).get(option::kShotFolder), (folder.path() / "shots").string() + "/");
    // The two folders are kept apart: saving a picture leaves the recording folder at "none".
    EXPECT_EQ(RemoteSettings(settingsPath()).get(option::kRecordFolder), "none");
}

TEST_F(CaptureCommandsTest, TheRecordingToggleLeavesAMovieAndSavesItsFolderAsRecord) {
    // This local hides the fixture's recorder() helper. It stores its folder through the "record"
    // option instead of the KeptOption.
    ScreenRecorder recorder(context(), aviMovieFormat(), recordOption, {videos(), program()}, ring, clock);
    CaptureFeatureCommands commands({context(), shotOption, {videos(), program()}}, recorder, others);
    desktop.chosen = videos() / "toggled.avi";
    EXPECT_FALSE(commands.recording());
    commands.toggleRecording();
    ASSERT_TRUE(commands.recording());
    EXPECT_TRUE(ring.shown);
    recordFrames(recorder, 2);
    commands.toggleRecording();
    EXPECT_FALSE(commands.recording());
    EXPECT_FALSE(ring.shown);
    // The second toggle must finish the file by itself, as the recorder is still alive when probe
    // reads it.
    EXPECT_EQ(probe(videos() / "toggled.avi").at("nb_read_frames"), "2");
    EXPECT_EQ(RemoteSettings(settingsPath()).get(option::kRecordFolder), videos().string() + "/");
}

}  // namespace
}  // namespace rurovaz::viewer::test
