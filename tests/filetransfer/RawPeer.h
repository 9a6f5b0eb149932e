#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "filetransfer/engine/Connection.h"
#include "filetransfer/engine/PeerSession.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/support/TempDir.h"

namespace rurovaz::tobrel::test {

// One end of a socket pair is the module's connection, served by a reading
// thread running PeerSession; the test speaks raw bytes on the other end.
class RawPeer : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the reading thread. Speed limit as in the relay role when asked.
    void startReading(bool speedLimit = false);
    // The protocol object once the first header has chosen it (bounded wait).
    std::shared_ptr<TcpCommonObject> awaitProtocol();

    void give(const std::string& bytes);
    // Exactly `size` bytes from the module; fails the test after a generous limit.
    std::string take(size_t size);
    // Reads a version-2 blob and returns its inflated bytes (checks kind 0).
    std::string takeV2Text();
    // Reads one version-1 line and returns its UTF-16LE bytes without CR LF.
    std::string takeV1LineUnits();
    // A ping answered by a pong proves the module has finished what came before.
    void expectInSyncAfterPing();

    // Read time-outs of the module's connection run on this clock.
    ManualClock connectionClock_;
    rurovaz::test::TempDir folder_;
    rurovaz::test::RecordingWindowSink window_;
    EngineSettings settings_;
    std::unique_ptr<Connection> connection_;
    std::unique_ptr<PeerSession> session_;
    int raw_ = -1;
    std::thread reader_;
    std::string readerError_;
};

}  // namespace rurovaz::tobrel::test
