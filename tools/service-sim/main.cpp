// service-sim: the service's outside servers in one program, for the demo and
// for tests that drive real programs. Listens on 127.0.0.1 only.
//
//   service-sim [--gateway-port N] [--main-port N] [--relay-port N]
//               [--web-port N] [--web-folder DIR]
//               [--login accept|late|exists|silent|refuse:REASON]
//               [--agent-ip IP] [--outer-ip IP] [--main-server HOST] [--relay-server HOST]
//               [--update-url URL --newest-version TEXT]
//
// Ports default to the service settings (the relay on the agent port, the web
// server on the port of the web server address). It prints "ready ..." with the
// ports, then one line per received frame ("gateway CODE BODY", "main CODE BODY")
// and takes commands on stdin:
//   send NAME [KEY=VALUE ...]   a command (664) with CMD=NAME to the newest log-in
//   login MODE                  how the next log-ins are answered (as --login)
//   close                       drops the newest main-server connection
//   reports                     prints the usage reports the web server received
//   quit
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>

#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "platform/system/ProgramFolder.h"
#include "tools/relay/RelayServer.h"
#include "tools/service-sim/ServerSims.h"
#include "tools/service-sim/WebSim.h"

using namespace rurovaz;

namespace {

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

int usage() {
    std::cerr << "usage: service-sim [--gateway-port N] [--main-port N] [--relay-port N] [--web-port N]\n"
                 "                   [--web-folder DIR] [--login accept|late|exists|silent|refuse:REASON]\n"
                 "                   [--agent-ip IP] [--outer-ip IP] [--main-server HOST] [--relay-server HOST]\n"
                 "                   [--update-url URL --newest-version TEXT]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Log::setPrefix("service-sim : ");
    try {
        const ServiceSettings settings = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
        uint16_t gatewayPort = settings.ports.gateway;
        uint16_t mainPort = settings.ports.main;
        uint16_t relayPort = settings.ports.agent;
        uint16_t webPort = portOfUrl(settings.webServer);
        std::string webFolder;
        sim::MainServerScript mainScript;
        sim::GatewayScript gatewayScript;
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            if (i + 1 >= argc) {
                return usage();
            }
            const std::string value = argv[++i];
            if (option == "--gateway-port") {
                gatewayPort = static_cast<uint16_t>(std::atoi(value.c_str()));
            } else if (option == "--main-port") {
                mainPort = static_cast<uint16_t>(std::atoi(value.c_str()));
            } else if (option == "--relay-port") {
                relayPort = static_cast<uint16_t>(std::atoi(value.c_str()));
            } else if (option == "--web-port") {
                webPort = static_cast<uint16_t>(std::atoi(value.c_str()));
            } else if (option == "--web-folder") {
                webFolder = value;
            } else if (option == "--login") {
                const auto login = parseLogin(value, mainScript.refusal);
                if (!login) {
                    return usage();
                }
                mainScript.login = *login;
            } else if (option == "--agent-ip") {
                mainScript.agentAddress = value;
            } else if (option == "--outer-ip") {
                mainScript.launcherOuterAddress = value;
            } else if (option == "--main-server") {
                gatewayScript.mainServer = value;
            } else if (option == "--relay-server") {
                gatewayScript.relayServer = value;
            } else if (option == "--update-url") {
                gatewayScript.updateUrl = value;
            } else if (option == "--newest-version") {
                gatewayScript.newestVersion = value;
            } else {
                return usage();
            }
        }

        sim::GatewaySim gateway(settings, gatewayScript, "127.0.0.1", gatewayPort);
        sim::MainServerSim mainServer(settings, mainScript, "127.0.0.1", mainPort);
        relay::RelayServer relayServer(settings.markers, relayPort, "127.0.0.1");
        std::unique_ptr<sim::WebSim> web;
        if (!webFolder.empty()) {
            web = std::make_unique<sim::WebSim>(webFolder, "127.0.0.1", webPort);
        }
        printFrames(gateway.server(), "gateway");
        printFrames(mainServer.server(), "main");
        say("ready gateway=" + std::to_string(gateway.server().port()) +
            " main=" + std::to_string(mainServer.server().port()) + " relay=" + std::to_string(relayServer.port()) +
            " web=" + (web ? std::to_string(web->port()) : std::string("off")));

        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string command;
            words >> command;
            if (command == "send") {
                std::string name;
                words >> name;
                CommandBuffer buffer(664);
                buffer.append("CMD", name);
                std::string item;
                while (words >> item) {
                    const size_t equals = item.find('=');
                    buffer.append(item.substr(0, equals), equals == std::string::npos ? "" : item.substr(equals + 1));
                }
                say(mainServer.server().sendToLatest(buffer) ? "sent" : "no connection");
            } else if (command == "login") {
                std::string mode;
                words >> mode;
                const auto login = parseLogin(mode, mainScript.refusal);
                if (!login) {
                    say("unknown login mode");
                    continue;
                }
                mainScript.login = *login;
                mainServer.setScript(mainScript);
                say("ok");
            } else if (command == "close") {
                say(mainServer.server().closeLatest() ? "closed" : "no connection");
            } else if (command == "reports") {
                for (const std::string& report : web ? web->reports() : std::vector<std::string>{}) {
                    say("report " + report);
                }
                say("end");
            } else if (command == "quit") {
                break;
            } else if (!command.empty()) {
                say("unknown command");
            }
        }
        relayServer.stop();
    } catch (const std::exception& e) {
        std::cerr << "service-sim: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
