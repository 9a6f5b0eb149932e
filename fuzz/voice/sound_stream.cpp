// What reaches the sound module from outside: its command line, and the byte
// stream of a peer (lengths, keep-alives, junk lengths and Opus packets, which
// are decoded for playback).
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "voice/engine/PacketReceiver.h"
#include "voice/engine/PcmWaveOut.h"
#include "voice/engine/StartupType.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::ambrix;

class NullWindow final : public WindowSink {
public:
    void post(WindowMessage) override {}
    int64_t send(WindowMessage) override { return 0; }
};

// No device: the player decodes and fills its ring, nothing plays.
class NoDevices final : public SoundDevices {
public:
    std::unique_ptr<PcmSource> openSource(CaptureKind) override { throw DeviceError("no source"); }
    std::unique_ptr<PcmOutput> openOutput() override { throw DeviceError("no output"); }
    bool hasLoopback() const override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NoDevices devices;
    static NullWindow window;
    static PcmWaveOut player(devices, window);

    (void)StartupType::parse(std::string_view(reinterpret_cast<const char*>(data), size));

    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return 0;
    }
    // What fits in the socket at once is the peer's whole stream; then it closes.
    const ssize_t sent = ::send(ends[1], data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    (void)sent;
    ::close(ends[1]);
    SoundStream stream(platform::UniqueFd(ends[0]), Clock::system(), std::nullopt);
    PacketReceiver receiver(stream, &player, PacketReceiver::kClientTexts);
    while (!receiver.receiveOne()) {
    }
    return 0;
}
