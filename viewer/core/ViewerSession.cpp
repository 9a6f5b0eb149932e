/*
 * Ties the connection, cipher, framebuffer and RFB session together and runs them on the session
 * thread. connect() or adopt() has to supply the socket before the thread is resumed; run() then
 * stays in the RFB session until it returns or throws, and turns an unexpected exception into a
 * window message. onStop() ends the session from outside by shutting the socket, which makes a
 * blocked read fail. The atomic flags tell these threads what has happened so far.
 */
#include "viewer/core/ViewerSession.h"

#include "common/core/Log.h"
#include "viewer/core/ClientMessages.h"
#include "viewer/core/SessionError.h"
#include "viewer/core/ViewerMessages.h"

namespace rurovaz::viewer {

ViewerSession::ViewerSession(SessionConfig config, const CipherConstants& cipher, Links links)
    : config_(std::move(config)), links_(links), cipher_(cipher) {
    // The connection, cipher and framebuffer are declared before rfb_, so they are destroyed after
    // it.
    rfb_ = std::make_unique<RfbSession>(connection_, cipher_, framebuffer_, config_, links_.features, links_.launcher,
                                        links_.frame, links_.clock);
    rfb_->setPasswordSource(links_.passwords);
    if (!config_.subMonitor && !config_.standard) {
        // The callback runs on the pipe thread and uses rfb_, which therefore has to exist before
        // this server is resumed. An exception is caught inside it so that a failed send does not
        // end that thread.
        pipeServer_ = std::make_unique<ViewerPipeServer>(ViewerPipeServer::tickCountName(), [this] {
            if (config_.mode != ConnectionMode::Listening) {
                return;
            }
            try {
                rfb_->sendExtension(48);  // the agent's side may now connect to the file module
            } catch (const std::exception& e) {
                Log::write("file module notice not sent: %s", e.what());
            }
        });
        pipeServer_->resume();
    }
}

ViewerSession::~ViewerSession() {
    stopAndJoin();
    // The pipe thread is joined while rfb_ still exists, because its callback may be using it.
    pipeServer_.reset();
}

void ViewerSession::connect(const std::string& host, uint16_t port, const RelayMarkers& markers) {
    connection_.connect(host, port);
    // Set only once connect() has returned: after a failed connection, onStop() sends the launcher
    // no end code.
    connected_ = true;
    if (config_.mode == ConnectionMode::Relay) {
        connection_.send(client::relayHandshake(markers.start, config_.paddedId, markers.end));
        links_.launcher.notify(config_.subMonitor ? launcher_event::kSecondMonitorRelayReached
                                                  : launcher_event::kRelayReached);
    }
}

void ViewerSession::adopt(platform::UniqueFd socket) {
    accepted_ = true;
    connection_.adopt(std::move(socket));
    connected_ = true;
}

void ViewerSession::run() {
    try {
        rfb_->run();
    } catch (const std::exception& e) {
        if (isStopping()) {
            return;  // the viewer is closing; the failed read is the socket being shut
        }
        Log::write("Remote End");
        Log::write("Socket Error = %s\n", e.what());
        if (config_.standard) {
            // Any exception that is not a SessionError keeps the default, Lost, and an empty
            // server reason.
            auto record =
                std::make_shared<SessionFailureRecord>(SessionFailureRecord{SessionFailure::Lost, e.what(), {}});
            if (const auto* error = dynamic_cast<const SessionError*>(&e)) {
                record->failure = error->failure();
                record->serverReason = error->serverReason();
            }
            links_.frame.post(WindowMessage{message::kSessionFailed, 0, 0, std::move(record)});
            return;
        }
        // wParam 1 closes the frame without asking the operator, as there is no session left to
        // keep.
        links_.frame.post(WindowMessage{message::kClose, 1, 0, nullptr});
    }
}

void ViewerSession::onStop() {
    rfb_->requestStop();
    // The socket goes down before the keep-alive thread is waited for, so a
    // keep-alive blocked in a send cannot hold the shutdown up.
    rfb_->signalKeepAliveStop();
    connection_.shutdown();
    rfb_->stopKeepAlive();
    // No end code goes out when no connection was made or when the launcher itself ordered the
    // close. The notice comes before the launcher pipe is closed below.
    if (connected_ && !launcherClosed_) {
        links_.launcher.notify(config_.subMonitor ? launcher_event::kSecondMonitorEnded
                                                  : launcher_event::kSessionEnded);
    }
    if (links_.launcherPipe != nullptr) {
        links_.launcherPipe->close();
    }
}

void ViewerSession::showSecondMonitorElsewhere() {
    // With a single monitor nothing changes: no selection, no notice, and the flag keeps its
    // value.
    if (!rfb_->state().dualMonitor) {
        return;
    }
    rfb_->selectMonitor(1);
    links_.launcher.notify(launcher_event::kSecondMonitor);
    subMonitorViewer_ = true;
}

}  // namespace rurovaz::viewer
