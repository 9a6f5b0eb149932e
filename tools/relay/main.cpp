// relay-sim: the relay server stand-in for tests and the demo.
//   relay-sim [--port N] [--bind ADDRESS]
// Prints "relay-sim listening on PORT" once ready and runs until SIGINT or SIGTERM.
#include <cstdio>
#include <cstring>
#include <string>

#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "common/text/ParseInteger.h"
#include "platform/system/EndSignals.h"
#include "platform/system/ProgramFolder.h"
#include "tools/relay/RelayServer.h"
#include "tools/support/CommandLine.h"

namespace {

constexpr const char* kUsage = "usage: relay-sim [--port N] [--bind ADDRESS]";

}  // namespace

int main(int argc, char** argv) {
    using namespace rurovaz;
    if (tools::answerHelp(argc, argv, kUsage)) {
        return 0;
    }
    Log::setPrefix("relay-sim : ");
    uint16_t port = 0;
    std::string bind = "127.0.0.1";
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        if (i + 1 == argc) {
            return tools::usageError(kUsage, "relay-sim: " + option + " needs a value");
        }
        if (option == "--port") {
            const auto number = parseInteger(argv[i + 1]);
            if (!number || *number < 0 || *number > 65535) {
                return tools::usageError(kUsage, std::string("relay-sim: bad port ") + argv[i + 1]);
            }
            port = static_cast<uint16_t>(*number);
        } else if (option == "--bind") {
            bind = argv[i + 1];
        } else {
            return tools::usageError(kUsage, "relay-sim: unknown option " + option);
        }
    }
    const platform::EndSignals endSignals;  // before any thread starts, so all inherit the blocking
    try {
        const ServiceSettings settings = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
        relay::RelayServer server(settings.markers, port, bind);
        std::printf("relay-sim listening on %u\n", server.port());
        std::fflush(stdout);
        endSignals.wait();
        server.stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "relay-sim: %s\n", e.what());
        return 1;
    }
    return 0;
}
