// service-sim: the service's outside servers in one program, for the demo and
// for tests that drive real programs. Listens on 127.0.0.1 unless --bind names
// another loopback address; the gateway then names that address for the main
// and relay servers unless --main-server and --relay-server say otherwise.
//
// Ports default to the service settings (the relay on the agent port, the web
// server on the port of the web server address). It prints "ready ..." with the
// ports, then one line per received frame ("gateway CODE BODY", "main CODE BODY")
// and takes the commands of kUsage on stdin. When stdin ends it keeps serving
// until SIGINT or SIGTERM; "quit" ends it at once. With --agent-link-port an
// agent-sim (--main) connects and is told to answer the launcher's listening
// test and to dial its listening viewer, as the main server has the agent do.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "platform/net/Tcp.h"
#include "platform/system/EndSignals.h"
#include "platform/system/ProgramFolder.h"
#include "tools/relay/RelayServer.h"
#include "tools/service-sim/AgentLink.h"
#include "tools/service-sim/ServerSims.h"
#include "tools/service-sim/WebSim.h"
#include "tools/support/CommandLine.h"

using namespace rurovaz;

namespace {

constexpr const char* kUsage =
    "usage: service-sim [--bind ADDRESS] [--gateway-port N] [--main-port N] [--relay-port N] [--web-port N]\n"
    "                   [--web-folder DIR]\n"
    "                   [--login accept|late|exists|silent|refuse:REASON]\n"
    "                   [--gateway-answer addresses|empty|no-relay|wrong-code|silent]\n"
    "                   [--agent-ip IP] [--outer-ip IP] [--main-server HOST] [--relay-server HOST]\n"
    "                   [--update-url URL --newest-version TEXT]\n"
    "                   [--agent-link-port N [--dial-address IP]]\n"
    "commands on stdin:\n"
    "  send NAME [KEY=VALUE ...]   a command (664) with CMD=NAME to the newest logged-in connection\n"
    "  login MODE                  how the next log-ins are answered (as --login; REASON may hold blanks)\n"
    "  close                       drops the newest main-server connection\n"
    "  reports                     prints the usage reports the web server received\n"
    "  quit";

std::mutex outputMutex;

void say(const std::string& line) {
    std::lock_guard<std::mutex> guard(outputMutex);
    std::cout << line << std::endl;
}

std::optional<sim::MainServerScript::Login> parseLogin(const std::string& mode, std::string& refusal) {
    using Login = sim::MainServerScript::Login;
    if (mode == "accept") return Login::Accept;
    if (mode == "late") return Login::AcceptLate;
    if (mode == "exists") return Login::ExistsThenAccept;
    if (mode == "silent") return Login::Silent;
    if (mode.rfind("refuse:", 0) == 0) {
        refusal = mode.substr(7);
        return Login::Refuse;
    }
    return std::nullopt;
}

std::optional<sim::GatewayScript::Answer> parseGatewayAnswer(const std::string& mode) {
    using Answer = sim::GatewayScript::Answer;
    if (mode == "addresses") return Answer::Addresses;
    if (mode == "empty") return Answer::Empty;
    if (mode == "no-relay") return Answer::MissingRelay;
    if (mode == "wrong-code") return Answer::WrongCode;
    if (mode == "silent") return Answer::Silent;
    return std::nullopt;
}

uint16_t portOfUrl(const std::string& url) {
    const size_t hostStart = url.find("//");
    const size_t colon = url.find(':', hostStart == std::string::npos ? 0 : hostStart + 2);
    return colon == std::string::npos ? 80 : static_cast<uint16_t>(std::atoi(url.c_str() + colon + 1));
}

void printFrames(sim::FrameServer& server, const std::string& name) {
    server.setObserver([name](const sim::RecordedFrame& frame) {
        say(name + " " + std::to_string(frame.frame.code) + " " + frame.frame.body);
    });
}

// Prints the main server's frames and passes the launcher's listening requests on to the agent.
void printAndOrder(sim::FrameServer& server, sim::AgentLink& agent, const std::string& dialAddress,
                   uint16_t agentPort) {
    server.setObserver([&agent, dialAddress, agentPort](const sim::RecordedFrame& frame) {
        say("main " + std::to_string(frame.frame.code) + " " + frame.frame.body);
        if (frame.frame.code != 664) {
            return;
        }
        if (const auto order = sim::agentOrderFor(frame.frame.body, dialAddress, agentPort)) {
            say("agent " + *order + (agent.order(*order) ? "" : " (no agent linked)"));
        }
    });
}

// The text after the command word, as typed (blanks inside kept).
std::string restOfLine(std::istringstream& words) {
    std::string rest;
    std::getline(words >> std::ws, rest);
    return rest;
}

struct Options {
    std::string bind = "127.0.0.1";
    bool mainServerGiven = false;
    bool relayServerGiven = false;
    uint16_t gatewayPort = 0;
    uint16_t mainPort = 0;
    uint16_t relayPort = 0;
    uint16_t webPort = 0;
    std::optional<uint16_t> agentLinkPort;
    std::string dialAddress;
    std::string webFolder;
    sim::MainServerScript mainScript;
    sim::GatewayScript gatewayScript;
};

// Fills `options` from the command line; the text of what is wrong, or nothing.
std::optional<std::string> parseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            return option + " needs a value";
        }
        const std::string value = argv[++i];
        if (option == "--bind") {
            if (!platform::parseIpv4(value)) {
                return "not an IPv4 address: " + value;
            }
            options.bind = value;
        } else if (option == "--gateway-port") {
            options.gatewayPort = static_cast<uint16_t>(std::atoi(value.c_str()));
        } else if (option == "--main-port") {
            options.mainPort = static_cast<uint16_t>(std::atoi(value.c_str()));
        } else if (option == "--relay-port") {
            options.relayPort = static_cast<uint16_t>(std::atoi(value.c_str()));
        } else if (option == "--web-port") {
            options.webPort = static_cast<uint16_t>(std::atoi(value.c_str()));
        } else if (option == "--agent-link-port") {
            options.agentLinkPort = static_cast<uint16_t>(std::atoi(value.c_str()));
        } else if (option == "--dial-address") {
            options.dialAddress = value;
        } else if (option == "--web-folder") {
            options.webFolder = value;
        } else if (option == "--login") {
            const auto login = parseLogin(value, options.mainScript.refusal);
            if (!login) {
                return "unknown log-in answer " + value;
            }
            options.mainScript.login = *login;
        } else if (option == "--gateway-answer") {
            const auto answer = parseGatewayAnswer(value);
            if (!answer) {
                return "unknown gateway answer " + value;
            }
            options.gatewayScript.answer = *answer;
        } else if (option == "--agent-ip") {
            options.mainScript.agentAddress = value;
        } else if (option == "--outer-ip") {
            options.mainScript.launcherOuterAddress = value;
        } else if (option == "--main-server") {
            options.gatewayScript.mainServer = value;
            options.mainServerGiven = true;
        } else if (option == "--relay-server") {
            options.gatewayScript.relayServer = value;
            options.relayServerGiven = true;
        } else if (option == "--update-url") {
            options.gatewayScript.updateUrl = value;
        } else if (option == "--newest-version") {
            options.gatewayScript.newestVersion = value;
        } else {
            return "unknown option " + option;
        }
    }
    if (!options.mainServerGiven) {
        options.gatewayScript.mainServer = options.bind;
    }
    if (!options.relayServerGiven) {
        options.gatewayScript.relayServer = options.bind;
    }
    return std::nullopt;
}

// The running servers and the stdin commands that drive them.
class Console {
public:
    Console(sim::MainServerSim& mainServer, sim::MainServerScript mainScript, sim::WebSim* web)
        : mainServer_(mainServer), mainScript_(std::move(mainScript)), web_(web) {}

    // Runs one command line; false for "quit".
    bool run(const std::string& line) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "send") {
            send(words);
        } else if (command == "login") {
            const auto login = parseLogin(restOfLine(words), mainScript_.refusal);
            if (!login) {
                say("unknown login mode");
                return true;
            }
            mainScript_.login = *login;
            mainServer_.setScript(mainScript_);
            say("ok");
        } else if (command == "close") {
            say(mainServer_.server().closeLatest() ? "closed" : "no connection");
        } else if (command == "reports") {
            for (const std::string& report : web_ ? web_->reports() : std::vector<std::string>{}) {
                say("report " + report);
            }
            say("end");
        } else if (command == "quit") {
            return false;
        } else if (!command.empty()) {
            say("unknown command");
        }
        return true;
    }

private:
    void send(std::istringstream& words) {
        std::string name;
        words >> name;
        try {
            CommandBuffer buffer(664);
            buffer.append("CMD", name);
            std::string item;
            while (words >> item) {
                const size_t equals = item.find('=');
                buffer.append(item.substr(0, equals), equals == std::string::npos ? "" : item.substr(equals + 1));
            }
            say(mainServer_.sendToNewestLoggedIn(buffer) ? "sent" : "no logged-in connection");
        } catch (const FrameError& e) {
            say("not sent: " + e.message());
        }
    }

    sim::MainServerSim& mainServer_;
    sim::MainServerScript mainScript_;
    sim::WebSim* web_;
};

// Reads stdin on its own thread, so that the main thread can wait for the end
// signals whether or not stdin is still open. What the reader shares with the
// main thread outlives both: at the end the main thread only marks it stopped,
// and a reader still blocked on stdin never touches the servers again.
struct ConsoleLink {
    std::mutex mutex;
    Console* console = nullptr;  // null once the servers are going
};

void readCommands(std::shared_ptr<ConsoleLink> link, const platform::EndSignals& endSignals) {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::lock_guard<std::mutex> guard(link->mutex);
        if (link->console == nullptr) {
            return;
        }
        if (!link->console->run(line)) {
            endSignals.endNow();
            return;
        }
    }
    say("input ended; serving until SIGTERM");
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::answerHelp(argc, argv, kUsage)) {
        return 0;
    }
    Log::setPrefix("service-sim : ");
    const platform::EndSignals endSignals;  // before any thread starts, so all inherit the blocking
    try {
        const ServiceSettings settings = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
        Options options;
        options.gatewayPort = settings.ports.gateway;
        options.mainPort = settings.ports.main;
        options.relayPort = settings.ports.agent;
        options.webPort = portOfUrl(settings.webServer);
        if (const auto wrong = parseOptions(argc, argv, options)) {
            return tools::usageError(kUsage, "service-sim: " + *wrong);
        }

        // Made before the main server, whose observer uses it, and so gone after it.
        std::unique_ptr<sim::AgentLink> agentLink;
        if (options.agentLinkPort) {
            agentLink = std::make_unique<sim::AgentLink>(*options.agentLinkPort);
        }
        sim::GatewaySim gateway(settings, options.gatewayScript, options.bind, options.gatewayPort);
        sim::MainServerSim mainServer(settings, options.mainScript, options.bind, options.mainPort);
        relay::RelayServer relayServer(settings.markers, options.relayPort, options.bind);
        std::unique_ptr<sim::WebSim> web;
        if (!options.webFolder.empty()) {
            web = std::make_unique<sim::WebSim>(options.webFolder, options.bind, options.webPort);
        }
        printFrames(gateway.server(), "gateway");
        if (agentLink) {
            printAndOrder(mainServer.server(), *agentLink, options.dialAddress, settings.ports.agent);
        } else {
            printFrames(mainServer.server(), "main");
        }
        say("ready gateway=" + std::to_string(gateway.server().port()) +
            " main=" + std::to_string(mainServer.server().port()) + " relay=" + std::to_string(relayServer.port()) +
            " web=" + (web ? std::to_string(web->port()) : std::string("off")) +
            (agentLink ? " agent-link=" + std::to_string(agentLink->port()) : std::string()));

        Console console(mainServer, options.mainScript, web.get());
        auto link = std::make_shared<ConsoleLink>();
        link->console = &console;
        std::thread(readCommands, link, std::cref(endSignals)).detach();
        endSignals.wait();
        {
            std::lock_guard<std::mutex> guard(link->mutex);
            link->console = nullptr;
        }
        relayServer.stop();
    } catch (const std::exception& e) {
        std::cerr << "service-sim: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
