// The argument text as the viewer reads it at start-up: any input gives a
// plan or a start-up failure, never a crash, and no value beyond its limit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/contracts/ViewerArgumentKeys.h"
#include "viewer/core/ViewerArguments.h"

using namespace rurovaz;

namespace {

class AnswerFromInput : public viewer::LauncherCheckIn {
public:
    explicit AnswerFromInput(bool accept) : accept_(accept) {}
    bool checkIn(const std::string&, const std::string&) override { return accept_; }

private:
    bool accept_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    AnswerFromInput launcher(size % 2 == 0);
    try {
        const viewer::StartupPlan plan = viewer::planStartup(text, launcher);
        if (plan.sessionId.size() > argument_key::kQoraId.limit ||
            (plan.mode != viewer::ConnectionMode::Listening && plan.host.size() > argument_key::kIp.limit)) {
            __builtin_trap();  // every value stays within its key's limit
        }
    } catch (const viewer::StartupFailure&) {
    }

    return 0;
}
