#include "tools/service-sim/ServerSims.h"

#include "common/frame/FrameValue.h"

namespace rurovaz::sim {

GatewaySim::GatewaySim(const ServiceSettings& settings, GatewayScript script, const std::string& address,
                       uint16_t port)
    : script_(std::move(script)) {
    server_ = std::make_unique<FrameServer>(
        FrameCodec(settings), [this](FrameSession& session, const Frame& frame) { answer(session, frame); }, address,
        port);
}

void GatewaySim::answer(FrameSession& session, const Frame& frame) {
    if (frame.code != 677) {
        return;
    }
    switch (script_.answer) {
        case GatewayScript::Answer::Addresses:
            session.send(CommandBuffer(678).append("IP", script_.mainServer).append("RelayIP", script_.relayServer));
            break;
        case GatewayScript::Answer::Empty:
            session.sendRaw(std::string(4, '\0'));
            break;
        case GatewayScript::Answer::MissingRelay:
            session.send(CommandBuffer(678).append("IP", script_.mainServer));
            break;
        case GatewayScript::Answer::WrongCode:
            session.send(CommandBuffer(679).append("IP", script_.mainServer).append("RelayIP", script_.relayServer));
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

void MainServerSim::accept(FrameSession& session, int code) {
    session.send(CommandBuffer(code).append("IP", script_.agentAddress).append("OUTERIP", script_.launcherOuterAddress));
}

void MainServerSim::answer(FrameSession& session, const Frame& frame) {
    if (frame.code != 670) {
        return;
    }
    switch (script_.login) {
        case MainServerScript::Login::Accept:
            accept(session, 671);
            break;
        case MainServerScript::Login::AcceptLate:
            accept(session, 673);
            break;
        case MainServerScript::Login::Refuse:
            session.send(CommandBuffer(672).append("MSG", script_.refusal));
            break;
        case MainServerScript::Login::ExistsThenAccept:
            if (findFrameValue(frame.body, "CertType") == "11") {
                accept(session, 671);
            } else {
                session.send(CommandBuffer(672).append("MSG", "EXISTS_FAIL"));
            }
            break;
        case MainServerScript::Login::Silent:
            break;
    }
}

}  // namespace rurovaz::sim
