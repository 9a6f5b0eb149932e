// Ambrix, the sound module: carries voice for one session. The viewer starts
// it with a seven-word command line and closes it with "close_sound".
#include <QApplication>
#include <memory>
#include <optional>

#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "filetransfer/log/MailSlotSender.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/system/ProgramFolder.h"
#include "voice/devices/SystemSoundDevices.h"
#include "voice/engine/TcpClient.h"
#include "voice/engine/TcpServer.h"
#include "voice/ui/SoundMainWindow.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::ambrix;

// Loads both settings groups or nothing: an exception from either is logged and gives an empty
// result.
std::optional<SoundConfig> loadConfig() {
    try {
        const ServiceSettings settings = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
        SoundConfig config;
        config.markers = settings.markers;
        config.codePage = settings.codePage;
        config.sound = SoundSettings::load(platform::programFolder());
        return config;
    } catch (const Exception& e) {
        Log::write("%s", e.what());
        return std::nullopt;
    }
}

}  // namespace

int main(int argc, char** argv) {
    Log::setPrefix("Ambrix : ");
    MailSlotSender mailslot;
    Log::addSink(&mailslot);

    // Taken before Qt sees the arguments.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::optional<SoundConfig> config = loadConfig();
    // Without the service settings no hand-shake can be built: the module ends as for a bad command line.
    const StartupType startup = config ? StartupType::fromArguments(arguments) : StartupType();

    QApplication application(argc, argv);
    // The window may stay hidden for the whole call, so the message loop is ended by an explicit
    // quit() and not by a window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    // Declared before the window and therefore destroyed after it. Without a configuration the
    // default packet size is used, as main still runs on to the message loop.
    SystemSoundDevices devices(config ? config->sound.packetSize : SoundSettings().packetSize);
    // The factory below is handed to the window's constructor, so it can only refer to the window
    // through a pointer that is filled in afterwards.
    SoundMainWindow* windowPointer = nullptr;
    // May be called only once windowPointer is set and when config holds a value, since both are
    // dereferenced. The thread it returns is already running.
    auto network = [&](const StartupType& role) -> std::unique_ptr<Thread> {
        std::unique_ptr<Thread> thread;
        if (role.connectionType() == ConnectionType::Server) {
            thread = std::make_unique<TcpServer>(role, *config, *windowPointer, devices);
        } else {
            thread = std::make_unique<TcpClient>(role, *config, *windowPointer, devices);
        }
        thread->resume();
        return thread;
    };
    SoundMainWindow window(network, [](const std::string& line) { Log::writeText(line); });
    windowPointer = &window;

    std::unique_ptr<platform::WindowEndpoint> endpoint;
    // Failing to create the endpoint is not fatal: it is logged and the module goes on without
    // one.
    try {
        endpoint = std::make_unique<platform::WindowEndpoint>(window_name::kSoundModuleClass,
                                                              window_name::kSoundModuleTitle, window);
    } catch (const Exception& e) {
        Log::write("%s", e.what());
    }
    // Comes after windowPointer is set, because the network factory needs it.
    window.controller().start(startup, devices.hasLoopback());
    const int result = application.exec();
    // The endpoint calls into the window from its own thread, so it goes while the window still
    // exists.
    endpoint.reset();
    // The sink is a local object and has to be taken out of the log before it is destroyed.
    Log::removeSink(&mailslot);
    return result;
}
