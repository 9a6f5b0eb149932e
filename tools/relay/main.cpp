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

int main(int argc, char** argv) {
    using namespace rurovaz;
    Log::setPrefix("relay-sim : ");
    uint16_t port = 0;
    std::string bind = "127.0.0.1";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--port") {
            const auto number = parseInteger(argv[i + 1]);
            if (!number || *number < 0 || *number > 65535) {
                std::fprintf(stderr, "relay-sim: bad port %s\n", argv[i + 1]);
                return 2;
            }
            port = static_cast<uint16_t>(*number);
        } else if (option == "--bind") {
            bind = argv[i + 1];
        } else {
            std::fprintf(stderr, "usage: relay-sim [--port N] [--bind ADDRESS]\n");
            return 2;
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
