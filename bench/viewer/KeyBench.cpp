// From a key event on the view to the KeyEvent bytes on the socket: the X key's Windows codes, the character
// translation through xkbcommon, the key-symbol translator and the session's message, against the physical
// reference of sending the same bytes on the same socket. Qt's offscreen platform; the goal is under 1 ms.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <array>
#include <cstdio>
#include <memory>

#include "bench/support/RatioReport.h"
#include "common/cipher/SealedCipher.h"
#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "platform/keyboard/XLocalKeyboard.h"
#include "platform/system/ProgramFolder.h"
#include "viewer/core/RfbSession.h"
#include "viewer/ui/ViewKeyboard.h"

using namespace rurovaz;

namespace {

// A connected socket pair; what the viewer's end sends is read away on the other end after each iteration.
class SocketPair {
public:
    SocketPair() {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_.data()) != 0) {
            throw SystemError("socketpair", errno);
        }
        ::fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    }
    ~SocketPair() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    int viewerEnd() const { return fds_[0]; }
    void drain() const {
        std::array<uint8_t, 4096> buffer;
        while (::recv(fds_[1], buffer.data(), buffer.size(), 0) > 0) {
        }
    }

private:
    std::array<int, 2> fds_{};
};

class SocketStream : public viewer::ByteStream {
public:
    explicit SocketStream(int fd) : fd_(fd) {}
    void sendAll(std::span<const uint8_t> bytes) override {
        if (::send(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
            throw SystemError("send", errno);
        }
    }
    void receiveExactly(std::span<uint8_t>) override { throw Exception("nothing to receive"); }

private:
    int fd_;
};

class NoLauncher : public viewer::LauncherEvents {
public:
    void notify(uint32_t) override {}
};

class NoWindow : public WindowSink {
public:
    void post(WindowMessage) override {}
    int64_t send(WindowMessage) override { return 0; }
};

// A session with its view and keyboard on a named layout.
struct KeyboardRig {
    explicit KeyboardRig(const char* layout)
        : settings(ServiceSettings::load(ServiceSettings::locate(platform::programFolder()))),
          cipher(settings.cipher),
          stream(sockets.viewerEnd()),
          session(stream, cipher, framebuffer, viewer::SessionConfig{}, features, launcher, window),
          view(new QWidget(&frame)),
          keyboard(session,
                   viewer::ViewKeyboard::Platform{platform::XkbLayout::fromNames(layout),
                                                  std::make_unique<platform::DetachedLocalKeyboard>()},
                   *view, frame, guard) {}

    void key(uint32_t keycode, uint32_t keysym, bool down) {
        QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, 0, Qt::NoModifier, keycode, keysym, 0);
        QApplication::sendEvent(view, &event);
    }

    ServiceSettings settings;
    SocketPair sockets;
    SealedCipher cipher;
    SocketStream stream;
    viewer::Framebuffer framebuffer;
    viewer::LoggingFeatures features;
    NoLauncher launcher;
    NoWindow window;
    viewer::RfbSession session;
    HandlerGuard guard{[] { std::fprintf(stderr, "a key could not be sent\n"); }};
    QWidget frame;
    QWidget* view;
    viewer::ViewKeyboard keyboard;
};

constexpr uint32_t kKeycodeC = 54;
constexpr uint32_t kKeycodeQ = 24;
constexpr uint32_t kKeycodeAltGr = 108;

// The letter c pressed and released: two KeyEvents.
void BM_KeyToKeyEventBytes(benchmark::State& state) {
    KeyboardRig rig("us");
    for (auto _ : state) {
        rig.key(kKeycodeC, 'c', true);
        rig.key(kKeycodeC, 'c', false);
        rig.sockets.drain();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

// AltGr+Q on a German layout, AltGr held: the longest path, ten KeyEvents.
void BM_AltGrKeyToKeyEventBytes(benchmark::State& state) {
    KeyboardRig rig("de");
    rig.key(kKeycodeAltGr, 0xFE03, true);
    for (auto _ : state) {
        rig.key(kKeycodeQ, '@', true);
        rig.key(kKeycodeQ, '@', false);
        rig.sockets.drain();
    }
    state.SetItemsProcessed(state.iterations() * 10);
}

// The same two KeyEvents' bytes sent straight on the socket.
void BM_BareSendOfTwoKeyEvents(benchmark::State& state) {
    SocketPair sockets;
    const std::array<uint8_t, 8> down{4, 1, 0, 0, 0, 0, 0, 0x63};
    const std::array<uint8_t, 8> up{4, 0, 0, 0, 0, 0, 0, 0x63};
    for (auto _ : state) {
        ::send(sockets.viewerEnd(), down.data(), down.size(), 0);
        ::send(sockets.viewerEnd(), up.data(), up.size(), 0);
        sockets.drain();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

}  // namespace

BENCHMARK(BM_KeyToKeyEventBytes)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AltGrKeyToKeyEventBytes)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareSendOfTwoKeyEvents)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return bench::runWithRatios(
        argc, argv, [] {}, "Ratio against sending the same bytes on the same socket (wall time, process CPU time):",
        {{"BM_KeyToKeyEventBytes", "BM_BareSendOfTwoKeyEvents", "goal: a key press under 1 ms whatever the ratio"}});
}
