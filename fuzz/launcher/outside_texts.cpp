// The launcher's readers of outside text: pipe requests from any local
// client, the gateway list file from the web, process lists from the main server.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/contracts/LauncherPipe.h"
#include "launcher/engine/RemoteProcessList.h"
#include "service/GatewayLookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto request = rurovaz::launcher_pipe::parseRequest(text);
    if (request.id.size() > rurovaz::launcher_pipe::kMaxIdLength) {
        __builtin_trap();
    }
    const auto gateway = rurovaz::service::GatewayLookup::parseGatewayList(text);
    if (gateway && gateway->size() > rurovaz::service::kMaxAddressLength) {
        __builtin_trap();
    }
    rurovaz::launcher::RemoteProcessList list;
    list.store(text);
    for (const auto& name : list.names()) {
        if (name.size() > rurovaz::launcher::RemoteProcessList::kMaxNameLength) {
            __builtin_trap();
        }
    }
    return 0;
}
