// The updater's readers of outside input: the gateway's version answer, the
// update list from the web server, the gateway list file, the viewer's version stamp.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/core/FileVersion.h"
#include "common/frame/FrameCodec.h"
#include "service/GatewayLookup.h"
#include "updater/engine/UpdateList.h"
#include "updater/engine/VersionQuery.h"

using namespace rurovaz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // The first byte picks the answer's code among 685, 686 and 687.
    const Frame frame{updater::kUpdateAnswer + (size > 0 ? data[0] % 3 : 0), std::string(text)};
    const updater::VersionAnswer answer = updater::readVersionAnswer(frame, "1.0.0.0");
    if (answer.updateUrl.size() > updater::kMaxUpdateUrl + 8 || answer.newVersion.size() > updater::kMaxNewVersion) {
        __builtin_trap();
    }

    try {
        const updater::UpdateList list = updater::UpdateList::read(IniFile::parse(text), "1.0");
        for (const updater::UpdateFile& file : list.files) {
            if (!updater::isSafeRelativeName(file.name) || file.size > updater::UpdateList::kMaxFileSize) {
                __builtin_trap();
            }
        }
    } catch (const updater::UpdateListError&) {
    }

    const auto gateway = service::GatewayLookup::parseGatewayList(text, service::GatewayListReading::WholeText);
    if (gateway && gateway->size() > service::kMaxAddressLength) {
        __builtin_trap();
    }
    const auto version = findFileVersion(text);
    if (version && version->size() > 23) {
        __builtin_trap();
    }
    return 0;
}
