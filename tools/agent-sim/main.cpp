// agent-sim: the remote agent's side of a viewer session, for tests and the demo.
//
//   agent-sim (--listen PORT | --connect HOST:PORT | --relay HOST:PORT --id ID | --main HOST:PORT) [options]
//     --level N            protocol level announced in the greeting (default 26)
//     --seeds A,B,C,D,E    cipher seeds: sent in the reply above level 15, else the viewer's id1..id5
//     --guest --windows8 --refresh-priority --capture-driver
//     --cursor             send an arrow cursor shape and move the pointer in a circle
//     --size WxH --name TEXT --address1 TEXT --address2 TEXT
//     --png FILE           serve this picture instead of the moving test pattern
//     --display :N         serve the screen of this X display and play the key and pointer events there
//     --script FILE        scripted messages (see parseScript)
//     --record FILE        every client message received, one line of hex each
//     --input-record FILE  every key and pointer event received, one line each ("key down 0xffe3",
//                          "pointer mask 8 x 10 y 10"), flushed as it comes; see InputRecord.h
//     --text-record FILE   every chat line and cut text received ("chat TEXT", "clipboard TEXT")
//     --sent FILE          every byte sent after the hand-shake, for rfb-replay (the mask it needs is logged)
//     --jpeg QUALITY       areas of many colours go as JPEG at this quality (1 to 100); default lossless
//     --files DIR          answer the file commands: uploads are written into DIR, downloads served from it
//     --download NAME      the file of DIR offered when the viewer asks for a download
//     --download-path TEXT the remote path offered instead ("C:\served\NAME" by default)
//     --file-mischief oversized-data|huge-error   hostile file replies, for tests
//     --bind ADDRESS       the loopback address --listen listens on (default 127.0.0.1)
//     --monitors N         the number of monitors announced after the hand-shake
//     --quit-in-handshake  ends the connection in the middle of the hand-shake
//     --answer-modules     answer the viewer's sound and file-module requests as if the agent's modules started
//     --orders FILE        lines in the script's form written to FILE (or a FIFO) later are taken as they come
//
// With --listen it prints "agent-sim listening on PORT" and serves one session.
// With --main it links to service-sim's agent link, prints "agent-sim linked",
// answers every listening test it is ordered to and serves one session on the
// listening viewer it is ordered to dial.
#include <unistd.h>

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "common/text/PaddedId.h"
#include "common/text/ParseInteger.h"
#include "platform/net/Tcp.h"
#include "platform/system/ProgramFolder.h"
#include "tools/agent-sim/AgentSim.h"
#include "tools/agent-sim/ListeningOrders.h"
#include "tools/support/CommandLine.h"

namespace {

using namespace rurovaz;

constexpr const char* kUsage =
    "usage: agent-sim (--listen PORT | --connect HOST:PORT | --relay HOST:PORT --id ID | --main HOST:PORT) [options]\n"
    "  --level N            protocol level announced in the greeting (default 26)\n"
    "  --seeds A,B,C,D,E    cipher seeds: sent in the reply above level 15, else the viewer's id1..id5\n"
    "  --guest --windows8 --refresh-priority --capture-driver\n"
    "  --cursor             send an arrow cursor shape and move the pointer in a circle\n"
    "  --size WxH --name TEXT --address1 TEXT --address2 TEXT\n"
    "  --png FILE           serve this picture instead of the moving test pattern\n"
    "  --display :N         serve the screen of this X display and play the key and pointer events there\n"
    "  --script FILE        scripted messages\n"
    "  --record FILE        every client message received, one line of hex each\n"
    "  --input-record FILE  every key and pointer event received, one line each, flushed as it comes\n"
    "  --text-record FILE   every chat line and cut text received, one line each (\"chat TEXT\",\n"
    "                       \"clipboard TEXT\"; line feeds written as \\n), flushed as it comes\n"
    "  --sent FILE          every byte sent after the hand-shake, for rfb-replay\n"
    "  --jpeg QUALITY       areas of many colours go as JPEG at this quality (1 to 100); default lossless\n"
    "  --files DIR          answer the file commands: uploads are written into DIR, downloads served from it\n"
    "  --download NAME      the file of DIR offered when the viewer asks for a download\n"
    "  --download-path TEXT the remote path offered instead (\"C:\\served\\NAME\" by default)\n"
    "  --file-mischief oversized-data|huge-error   hostile file replies, for tests\n"
    "  --bind ADDRESS       the loopback address --listen listens on (default 127.0.0.1)\n"
    "  --monitors N         the number of monitors announced after the hand-shake (extension 38); default none\n"
    "  --quit-in-handshake  ends the connection once the viewer's peer-info record is read, before the reply\n"
    "  --answer-modules     answer remote sound (6, 29) with 29, voice chat (9, 30) with 30 and file transfer\n"
    "                       (47, 49) with 48, as an agent whose sound and file modules started\n"
    "  --orders FILE        lines in the script's form (\"chat TEXT\", \"clipboard TEXT\", \"ext N\", \"close\")\n"
    "                       appended to FILE, or written to a FIFO, are taken as soon as the agent looks";

[[noreturn]] void usage(const std::string& why) { std::exit(tools::usageError(kUsage, "agent-sim: " + why)); }

int number(const std::string& text) {
    const auto value = parseInteger(text);
    if (!value || *value < 0 || *value > 0xFFFFFFFFll) {
        usage("not a number: " + text);
    }
    return static_cast<int>(*value);
}

int dial(const std::string& hostPort) {
    const size_t colon = hostPort.rfind(':');
    if (colon == std::string::npos) {
        usage("expected HOST:PORT, got " + hostPort);
    }
    const std::string host = hostPort.substr(0, colon);
    const auto port = parseInteger(hostPort.substr(colon + 1));
    const auto address = platform::lookupIpv4(host);
    if (!port || *port < 0 || *port > 0xFFFF || !address) {
        usage("cannot resolve " + hostPort);
    }
    try {
        return platform::connectTcp(platform::ipv4Endpoint(*address, static_cast<uint16_t>(*port))).release();
    } catch (const platform::TcpError& error) {
        throw SystemError("cannot connect to " + hostPort, error.errorNumber());
    }
}

int acceptOne(const std::string& address, uint16_t port) {
    const auto bound = platform::parseIpv4(address);
    if (!bound) {
        usage("not an IPv4 address: " + address);
    }
    platform::UniqueFd listener;
    try {
        listener = platform::listenTcp(*bound, port, 1);
    } catch (const platform::TcpError& error) {
        throw SystemError("cannot listen on port " + std::to_string(port), error.errorNumber());
    }
    std::printf("agent-sim listening on %u\n", platform::localPort(listener.get()));
    std::fflush(stdout);
    platform::UniqueFd session = platform::acceptTcp(listener.get());
    if (!session) {
        throw SystemError("accept failed", errno);
    }
    return session.release();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) {
        usage("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (tools::answerHelp(argc, argv, kUsage)) {
        return 0;
    }
    QCoreApplication application(argc, argv);  // QImage needs the image plug-ins
    Log::setPrefix("agent-sim : ");
    std::map<std::string, std::string> values;
    agentsim::AgentOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--guest") {
            options.guest = true;
        } else if (option == "--windows8") {
            options.windows8 = true;
        } else if (option == "--refresh-priority") {
            options.refreshPriority = true;
        } else if (option == "--capture-driver") {
            options.captureDriver = true;
        } else if (option == "--cursor") {
            options.cursor = true;
        } else if (option == "--quit-in-handshake") {
            options.quitInHandshake = true;
        } else if (option == "--answer-modules") {
            options.answerModules = true;
        } else if (option.rfind("--", 0) == 0 && i + 1 < argc) {
            values[option] = argv[++i];
        } else {
            usage("unknown option " + option);
        }
    }
    try {
        for (const auto& [key, value] : values) {
            if (key == "--level") {
                options.level = number(value);
            } else if (key == "--seeds") {
                uint32_t seeds[5];
                std::istringstream parts(value);
                std::string part;
                for (uint32_t& seed : seeds) {
                    if (!std::getline(parts, part, ',')) {
                        usage("--seeds needs five numbers");
                    }
                    seed = static_cast<uint32_t>(number(part));
                }
                options.seeds = CipherSeeds{seeds[0], seeds[1], seeds[2], seeds[3], seeds[4]};
            } else if (key == "--size") {
                const size_t x = value.find('x');
                options.width = number(value.substr(0, x));
                options.height = x == std::string::npos ? 0 : number(value.substr(x + 1));
            } else if (key == "--name") {
                options.desktopName = value;
            } else if (key == "--address1") {
                options.address1 = value;
            } else if (key == "--address2") {
                options.address2 = value;
            } else if (key == "--png") {
                options.picturePath = value;
            } else if (key == "--display") {
                options.displayName = value;
            } else if (key == "--script") {
                options.script = agentsim::parseScript(readFile(value));
            } else if (key == "--record") {
                options.recordPath = value;
            } else if (key == "--input-record") {
                options.inputRecordPath = value;
            } else if (key == "--orders") {
                options.ordersPath = value;
            } else if (key == "--text-record") {
                options.textRecordPath = value;
            } else if (key == "--sent") {
                options.sentPath = value;
            } else if (key == "--jpeg") {
                options.jpegQuality = number(value);
                if (options.jpegQuality < 1 || options.jpegQuality > 100) {
                    usage("--jpeg needs a quality from 1 to 100");
                }
            } else if (key == "--files") {
                options.files.folder = value;
            } else if (key == "--download") {
                options.files.downloadName = value;
            } else if (key == "--download-path") {
                options.files.downloadPath = value;
            } else if (key == "--file-mischief") {
                if (value == "oversized-data") {
                    options.files.mischief = agentsim::FileMischief::OversizedData;
                } else if (value == "huge-error") {
                    options.files.mischief = agentsim::FileMischief::HugeErrorText;
                } else {
                    usage("--file-mischief is oversized-data or huge-error");
                }
            } else if (key == "--monitors") {
                options.monitors = number(value);
            } else if (key != "--listen" && key != "--connect" && key != "--relay" && key != "--id" &&
                       key != "--main" && key != "--bind") {
                usage("unknown option " + key);
            }
        }
        if (!options.displayName.empty() && !options.picturePath.empty()) {
            usage("--display and --png exclude each other");
        }
        const ServiceSettings settings = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
        int fd = -1;
        if (values.count("--listen")) {
            fd = acceptOne(values.count("--bind") ? values["--bind"] : "127.0.0.1",
                           static_cast<uint16_t>(number(values["--listen"])));
        } else if (values.count("--connect")) {
            fd = dial(values["--connect"]);
        } else if (values.count("--relay") && values.count("--id")) {
            fd = dial(values["--relay"]);
            const std::string hello = settings.markers.start + paddedId(values["--id"]) + settings.markers.end;
            if (const platform::IoResult sent = platform::writeAll(fd, hello.data(), hello.size()); !sent) {
                throw SystemError("relay hand-shake not sent", sent.error);
            }
        } else if (values.count("--main")) {
            const platform::UniqueFd link(dial(values["--main"]));
            std::printf("agent-sim linked\n");
            std::fflush(stdout);
            fd = agentsim::awaitDialOrder(link.get(), settings.listenToken).release();
        } else {
            usage("one of --listen, --connect, --main or --relay with --id is needed");
        }
        options.codePage = settings.codePage;
        agentsim::AgentSession session(fd, options, settings.cipher);
        session.run();
        ::close(fd);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "agent-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
