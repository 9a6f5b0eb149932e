/*
 * Runs a viewer session entirely in memory: a test queues the agent's bytes in a scripted stream,
 * starts the session on it and compares what the session sent, called or posted. The agent's
 * sealed records come from a second cipher object, which has to be given the same seeds as the
 * viewer's at the same point of the hand-shake. Reads fail when the queue runs dry instead of
 * waiting, so bytes must be given before the session reads them. The free functions at the end
 * build expected client messages byte by byte, without the session's own writing code.
 */
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "common/cipher/SealedCipher.h"
#include "common/core/Clock.h"
#include "common/settings/ServiceSettings.h"
#include "common/text/CodePage.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/viewer/ScriptedStream.h"
#include "viewer/core/RfbSession.h"
#include "viewer/core/SessionError.h"

namespace rurovaz::viewer::test {

// The fixture wraps this in StrictMock, so a call for which the test set no expectation fails it.
// A test must therefore name each feature call it causes.
class MockFeatures : public SessionFeatures {
public:
    MOCK_METHOD(void, chatReceived, (const std::string&), (override));
    MOCK_METHOD(void, stopSound, (), (override));
    MOCK_METHOD(void, remoteSoundFailed, (), (override));
    MOCK_METHOD(void, toggleDrawing, (), (override));
    MOCK_METHOD(void, drawingEnded, (), (override));
    MOCK_METHOD(void, processList, (const std::string&), (override));
    MOCK_METHOD(void, toggleScreenHiding, (), (override));
    MOCK_METHOD(void, startSound, (SoundRole), (override));
    MOCK_METHOD(void, restartSound, (), (override));
    MOCK_METHOD(void, startFileTransfer, (), (override));
    MOCK_METHOD(void, startFileModule, (), (override));
    MOCK_METHOD(void, toolbarChanged, (), (override));
    MOCK_METHOD(void, usageReport, (uint32_t), (override));
    MOCK_METHOD(void, remoteFileName, (bool, const std::string&), (override));
    MOCK_METHOD(void, clipboardReceived, (const std::vector<uint8_t>&), (override));
    MOCK_METHOD(void, plainClipboardReceived, (const std::string&), (override));
    MOCK_METHOD(void, fileCommand, (uint32_t, const std::vector<uint8_t>&), (override));
};

// The lock lets codes be noted on one thread and read on another; codes() hands out a copy, so a
// test can compare it while further codes arrive.
class RecordingLauncher : public LauncherEvents {
public:
    void notify(uint32_t code) override {
        std::lock_guard<std::mutex> guard(mutex_);
        codes_.push_back(code);
    }
    std::vector<uint32_t> codes() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return codes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<uint32_t> codes_;
};

inline ServiceSettings testSettings() {
    return ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
}

// The converted text comes back as a string of raw bytes, low byte first, so "A" becomes 41 00.
inline std::vector<uint8_t> utf16(std::string_view utf8) {
    const std::string bytes = codepage::toUtf16le(utf8);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// One viewer session against bytes the test writes as the agent would. The
// agent's records are sealed with its own cipher object, keyed like the viewer's.
class SessionFixture : public ::testing::Test {
protected:
    // The two seed sets differ, so records sealed under one do not pass for records sealed under
    // the other. These go in with the configuration; the reply seeds take over during the
    // hand-shake.
    static constexpr CipherSeeds kArgumentSeeds{0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555};
    static constexpr CipherSeeds kReplySeeds{0x01020304, 0x0A0B0C0D, 0x00C0FFEE, 0x12345678, 0x9ABCDEF0};

    SessionConfig makeConfig() const {
        SessionConfig config;
        config.mode = ConnectionMode::Direct;
        config.outerAddress = "203.0.113.50";
        config.localAddress = "10.0.0.5";
        config.computerName = "PC-7";
        config.user = "operator1";
        config.paddedId = "ab12@@@@@@@";
        config.argumentSeeds = kArgumentSeeds;
        // No start delay, so tests do not wait on it.
        config.startDelay = std::chrono::milliseconds(0);
        return config;
    }

    void startSession(SessionConfig config) {
        session = std::make_unique<RfbSession>(stream, viewerCipher, framebuffer, std::move(config), features, launcher,
                                               window, clock);
    }

    // The agent's reply to the peer-info record: seed words first, then the flags.
    static std::vector<uint8_t> peerReply(const CipherSeeds& seeds, uint8_t notGuest, uint8_t windows,
                                          uint8_t quality) {
        // Numbers are little-endian here, unlike in the RFB messages: 0x01020304 is written 04 03
        // 02 01. Five words and four flag bytes make 24, and the zeros fill the record up to 256.
        Bytes reply;
        reply.u32le(seeds.length)
            .u32le(seeds.check)
            .u32le(seeds.padding)
            .u32le(seeds.stream)
            .u32le(seeds.paddingSource);
        reply.u8(0).u8(notGuest).u8(windows).u8(quality).zeros(256 - 24);
        return reply.data;
    }

    // ServerInit as sealed records, then the capture-driver byte.
    std::vector<uint8_t> serverInit(uint16_t width, uint16_t height) {
        // Size and pixel format make 20 bytes: 32 bits per pixel, depth 24, little-endian true
        // colour, each channel up to 255 at shifts 16, 8 and 0. They are sealed as one record; the
        // four zeros after it and the last byte go in the clear.
        Bytes init;
        init.u16(width).u16(height);
        init.u8(32).u8(24).u8(0).u8(1).u16(255).u16(255).u16(255).u8(16).u8(8).u8(0).zeros(3);
        Bytes all;
        all.raw(agentCipher.seal(init.data)).zeros(4);
        all.raw(agentCipher.seal(utf16("원격-PC")));
        all.raw(agentCipher.seal(std::vector<uint8_t>{'1', '9', '2', '.', '1', '6', '8', '.', '0', '.', '9', 0}));
        all.raw(agentCipher.seal(std::vector<uint8_t>{'2', '0', '3', '.', '0', '.', '1', '1', '3', '.', '7', 0}));
        all.u8(1);
        return all.data;
    }

    // A whole hand-shake at level 26 (no capability block), seeds from the reply.
    void completeHandshake(SessionConfig config) {
        stream.give(Bytes().text("RFB 003.026\n").data);
        stream.give(peerReply(kReplySeeds, 1, 0, 0));
        // Must come after the reply and before serverInit(), which seals its records at once: the
        // viewer takes its new keys from that reply and could not open records sealed under the
        // old ones.
        agentCipher.rekey(kReplySeeds);
        stream.give(serverInit(800, 600));
        startSession(std::move(config));
        session->handshake();
        // Drops what the viewer sent during the hand-shake, so a test's next takeSent() holds only
        // what the test itself caused.
        stream.takeSent();
    }

    // Declared before the two ciphers because their initialisers read settings.cipher, and members
    // are built in declaration order.
    ServiceSettings settings = testSettings();
    ScriptedStream stream;
    SealedCipher viewerCipher{settings.cipher};
    SealedCipher agentCipher{settings.cipher};
    Framebuffer framebuffer;
    ::testing::StrictMock<MockFeatures> features;
    RecordingLauncher launcher;
    rurovaz::test::RecordingWindowSink window;
    ManualClock clock;
    // Declared last and so destroyed first, while the stream, ciphers, window and clock it works
    // with still exist.
    std::unique_ptr<RfbSession> session;
};

// The fixed client messages, written out from their layouts.
inline std::vector<uint8_t> expectedPixelFormat() {
    // Message type 0 and three padding bytes, then 16 bits per pixel in true colour with maxima
    // 31, 63 and 31 at shifts 11, 5 and 0.
    return {0, 0, 0, 0, 16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0};
}

// Message type 2, a padding byte and the count 8, then eight signed big-endian numbers, 36 bytes
// in all. FF FF FF 21, for one, is -223. Order counts, as the list states the viewer's preference.
inline std::vector<uint8_t> expectedEncodings() {
    return {2,    0,    0,    8,    0,    0,    0,    7,    0xFF, 0xFF, 0xFF, 0x06, 0xFF, 0xFF, 0xFF, 0x10, 0xFF, 0xFF,
            0xFF, 0x11, 0xFF, 0xFF, 0xFF, 0x18, 0xFF, 0xFF, 0xFF, 0xE6, 0xFF, 0xFF, 0xFF, 0x20, 0xFF, 0xFF, 0xFF, 0x21};
}

// KeyEvents written out from their layout: type 4, down flag, two padding bytes, the symbol big-endian.
inline std::vector<uint8_t> expectedKeyEvents(std::initializer_list<std::pair<uint32_t, bool>> events) {
    std::vector<uint8_t> all;
    for (const auto& [symbol, down] : events) {
        // For example {0xFFE3, true} becomes 04 01 00 00 00 00 FF E3.
        all.insert(all.end(), {4, static_cast<uint8_t>(down ? 1 : 0), 0, 0, static_cast<uint8_t>(symbol >> 24),
                               static_cast<uint8_t>(symbol >> 16), static_cast<uint8_t>(symbol >> 8),
                               static_cast<uint8_t>(symbol)});
    }
    return all;
}

}  // namespace rurovaz::viewer::test
