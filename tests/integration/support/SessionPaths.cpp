/*
 * Brings a viewer and an agent together in one of three ways, by starting the agent and giving the
 * service tool its orders. serviceOptionsFor supplies the options the service needs for a path,
 * and startSession then drives the rig step by step, waiting on the tools' output wherever the
 * next step depends on it. A failed wait ends the sequence with a text that names the step.
 */
#include "tests/integration/support/SessionPaths.h"

namespace rurovaz::integration {

std::string pathName(Path path) {
    return path == Path::Direct ? "direct" : path == Path::Relay ? "relay" : "listening";
}

std::vector<std::string> serviceOptionsFor(const Rig& rig, Path path) {
    if (path != Path::Listening) {
        return {};
    }
    return {"--relay-port", std::to_string(rig.ports().relayElsewhere)};
}

std::string startSession(Rig& rig, Path path, const std::vector<std::string>& agentOptions) {
    // Takes the connection arguments by value, so the rig's own list stays as it is; the case's
    // options follow them.
    const auto with = [&agentOptions](std::vector<std::string> connection) {
        connection.insert(connection.end(), agentOptions.begin(), agentOptions.end());
        return connection;
    };
    Tool& service = rig.service();
    switch (path) {
        case Path::Direct:
            // The agent must be listening before the order goes out, because the viewer connects
            // to it directly.
            if (!rig.startAgent(with(rig.agentListening())).output().awaitLine("listening on")) {
                return "the agent did not listen";
            }
            service.say("send ExecViewer");
            return {};
        case Path::Relay:
            // The agent registers under the padded ID, the form in which the relay knows the
            // operator.
            rig.startAgent(with(rig.agentAtRelay(kPaddedId)));
            service.say("send ExecRelay");
            return {};
        case Path::Listening: {
            Tool& agent = rig.startAgent(with(rig.agentLinked()));
            if (!service.output().awaitLine("agent link: agent linked")) {
                return "the agent did not link to the main server: " + agent.output().text();
            }
            // Nothing answers at the agent's address, so the launcher tries whether the agent can reach it.
            service.say("send ConnectMe");
            const std::string port = std::to_string(rig.ports().agent);
            if (!service.output().awaitLine("agent test " + rig.addresses().operatorPc + " " + port)) {
                return "the launcher did not ask for the listening test";
            }
            if (!agent.output().awaitLine("listening test answered")) {
                return "the agent's listening test failed";
            }
            // This line comes only after the listening test was answered, so the three service
            // waits must keep their order.
            if (!service.output().awaitLine("agent dial " + rig.addresses().operatorPc + " " + port)) {
                return "the launcher's viewer did not get ready to listen";
            }
            return {};
        }
    }
    return "unknown path";
}

}  // namespace rurovaz::integration
