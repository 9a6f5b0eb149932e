/*
 * Plays the gateway and the main server on top of FrameServer, choosing each reply by the received
 * frame's code and a script. Replies are sent from the connection's reader thread, while other
 * threads may change the main server's script or push commands. Accepted log-ins are remembered by
 * session index, which is how a pushed command finds its connection.
 */
#include "tools/service-sim/ServerSims.h"

#include "common/frame/FrameValue.h"

namespace rurovaz::sim {

GatewaySim::GatewaySim(const ServiceSettings& settings, GatewayScript script, const std::string& address, uint16_t port)
    : script_(std::move(script)) {
    // The server starts its threads while being constructed, so script_ has to be set before.
    // answer() reads script_ without a lock, which holds as long as nothing changes it after
    // construction.
    server_ = std::make_unique<FrameServer>(
        FrameCodec(settings), [this](FrameSession& session, const Frame& frame) { answer(session, frame); }, address,
        port);
}

void GatewaySim::answer(FrameSession& session, const Frame& frame) {
    // The version query is settled here and returns early, so the scripted answer below has no
    // effect on it.
    if (frame.code == 684) {
        if (script_.updateUrl.empty()) {
            session.send(CommandBuffer(686));
        } else {
            session.send(
                CommandBuffer(685).append("UpdateURL", script_.updateUrl).append("ClientVer", script_.newestVersion));
        }
        return;
    }
    if (frame.code != 677) {
        return;
    }
    switch (script_.answer) {
        case GatewayScript::Answer::Addresses:
            session.send(CommandBuffer(678).append("IP", script_.mainServer).append("RelayIP", script_.relayServer));
            break;
        case GatewayScript::Answer::Empty:
            // Four zero bytes are a length field of 0 with no payload. They go out raw, past the
            // codec.
            session.sendRaw(std::string(4, '\0'));
            break;
        case GatewayScript::Answer::MissingRelay:
            session.send(CommandBuffer(678).append("IP", script_.mainServer));
            break;
        case GatewayScript::Answer::WrongCode:
            session.send(CommandBuffer(679).append("IP", script_.mainServer).append("RelayIP", script_.relayServer));
            break;
        case GatewayScript::Answer::Silent:
            break;
    }
}

MainServerSim::MainServerSim(const ServiceSettings& settings, MainServerScript script, const std::string& address,
                             uint16_t port)
    : script_(std::move(script)) {
    server_ = std::make_unique<FrameServer>(
        FrameCodec(settings), [this](FrameSession& session, const Frame& frame) { answer(session, frame); }, address,
        port);
}

void MainServerSim::setScript(MainServerScript script) {
    std::lock_guard<std::mutex> guard(mutex_);
    script_ = std::move(script);
}

void MainServerSim::accept(FrameSession& session, int code, const MainServerScript& script) {
    // Answered before the session is listed, so that sendToNewestLoggedIn() cannot push a command
    // ahead of the log-in reply.
    session.send(CommandBuffer(code).append("IP", script.agentAddress).append("OUTERIP", script.launcherOuterAddress));
    std::lock_guard<std::mutex> guard(mutex_);
    loggedIn_.push_back(session.index());
}

bool MainServerSim::sendToNewestLoggedIn(const CommandBuffer& command) {
    std::vector<int> loggedIn;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        loggedIn = loggedIn_;
    }
    // Walks from the newest log-in back: with 0, 2, 3 listed and 3 closed, the command goes to 2.
    // Closed sessions stay listed and are skipped because sendTo() returns false for them.
    for (auto session = loggedIn.rbegin(); session != loggedIn.rend(); ++session) {
        if (server_->sendTo(*session, command)) {
            return true;
        }
    }
    return false;
}

void MainServerSim::answer(FrameSession& session, const Frame& frame) {
    if (frame.code != 670) {
        return;
    }
    MainServerScript script;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Works on a copy, so a reply uses one consistent script even if setScript() runs
        // meanwhile. The lock must be gone before accept(), which takes the same mutex.
        script = script_;
    }
    switch (script.login) {
        case MainServerScript::Login::Accept:
            accept(session, 671, script);
            break;
        case MainServerScript::Login::AcceptLate:
            accept(session, 673, script);
            break;
        case MainServerScript::Login::Refuse:
            session.send(CommandBuffer(672).append("MSG", script.refusal));
            break;
        case MainServerScript::Login::ExistsThenAccept:
            // No earlier refusal is remembered: a first log-in that already carries CertType 11 is
            // accepted straight away, and one without it is refused however often it comes.
            if (findFrameValue(frame.body, "CertType") == "11") {
                accept(session, 671, script);
            } else {
                session.send(CommandBuffer(672).append("MSG", "EXISTS_FAIL"));
            }
            break;
        case MainServerScript::Login::Silent:
            break;
    }
}

}  // namespace rurovaz::sim
