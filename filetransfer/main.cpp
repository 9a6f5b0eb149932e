// Tobrel, the file module: a two-pane file manager for one remote connection.
// Started by the viewer (its pipe name as the only argument), by the launcher
// ("/relay ID HOST:PORT") or by hand ("/server PORT", "ID HOST:PORT"); it ends
// when its connection ends or its window is closed.
#include <QApplication>
#include <QLocale>
#include <cstdlib>
#include <memory>
#include <optional>

#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "filetransfer/engine/TobrelStartup.h"
#include "filetransfer/log/MailSlotSender.h"
#include "filetransfer/ui/ClientMainWindow.h"
#include "filetransfer/ui/MenuLanguage.h"
#include "filetransfer/ui/SkinManager.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/system/Folders.h"
#include "platform/system/ProgramFolder.h"
#include "ui/SystemLanguage.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::tobrel;

std::optional<ServiceSettings> loadServiceSettings() {
    try {
        return ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
    } catch (const Exception& error) {
        Log::write("%s", error.what());
        return std::nullopt;
    }
}

TfrmClientMain::Role roleOf(const TobrelInitialize& startup) {
    if (startup.isServer()) {
        return TfrmClientMain::Role::Server;
    }
    return startup.isRelay() ? TfrmClientMain::Role::Relay : TfrmClientMain::Role::Direct;
}

// Opens the connection the command line chose, owned by the window. A listening module serves the socket it
// opened before it confirmed its command line to the viewer (`earlyListener`), else listens now.
TfrmClientMain::LinkOpener linkOpener(const TobrelInitialize& startup, const ServiceSettings* service,
                                      EngineSettings settings, std::shared_ptr<platform::UniqueFd> earlyListener) {
    return [startup, service, settings, earlyListener](WindowSink& owner) -> std::unique_ptr<PeerLink> {
        if (startup.isServer()) {
            const auto onFailure = [](const std::string& reason) {
                Log::write("the peer's connection failed: %s", reason.c_str());
                std::_Exit(1);
            };
            try {
                if (*earlyListener) {
                    return linkOver(std::make_unique<TcpServer>(owner, std::move(*earlyListener), settings, onFailure));
                }
                return linkOver(
                    std::make_unique<TcpServer>(owner, static_cast<uint16_t>(startup.port()), settings, onFailure));
            } catch (const Exception& error) {
                Log::write("%s", error.what());
                return nullptr;
            }
        }
        const ClientRole role = startup.isRelay() ? ClientRole::Relay : ClientRole::Direct;
        auto client =
            std::make_unique<TcpClient>(owner, role, startup.ip(), static_cast<uint16_t>(startup.port()), settings);
        if (role == ClientRole::Relay && client->isConnected()) {
            if (service) {
                client->relayServerConnect(service->markers, startup.id());
                client->remoteGetDrives();
            } else {
                Log::write("no service settings: the relay hand-shake cannot be made");
            }
        }
        return linkOver(std::move(client));
    };
}

}  // namespace

int main(int argc, char** argv) {
    Log::setPrefix("Tobrel : ");
    MailSlotSender mailslot;
    Log::addSink(&mailslot);

    // Taken before Qt sees the arguments.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::optional<ServiceSettings> service = loadServiceSettings();
    const std::string codePage = service ? service->codePage : "CP949";
    // The viewer tells the agent to connect as soon as the module confirms its piped command line: a listening
    // module must listen by then.
    auto earlyListener = std::make_shared<platform::UniqueFd>();
    const std::optional<TobrelInitialize> startup =
        resolveStartup(arguments, codePage, [&earlyListener](const TobrelInitialize& piped) {
            if (!piped.isServer()) {
                return;
            }
            try {
                *earlyListener = TcpServer::listenOn(static_cast<uint16_t>(piped.port()));
            } catch (const Exception& error) {
                Log::write("%s", error.what());
            }
        });
    if (!startup) {
        Log::removeSink(&mailslot);
        return 0;
    }

    QApplication application(argc, argv);
    rurovaz::ui::useLanguageForQtTexts(application, QLocale::system());
    QApplication::setQuitOnLastWindowClosed(false);

    EngineSettings settings;
    settings.appType = startup->appType();
    settings.codePage = codePage;
    settings.receiveFolder = platform::commonAppDataFolder() / "TobrelFile";

    TfrmClientMain::Options options;
    options.role = roleOf(*startup);
    options.id = startup->id();
    options.dataFolder = platform::commonAppDataFolder();
    options.skin = TSkinManager::SkinFileName(platform::programFolder() / "Tobrel", MenuLanguage().LanguageType());
    options.codePage = codePage;
    // The end may come before the main loop runs (from inside a warning shown while the window first lists its
    // folder), when leaving the loops on the stack does not keep the main loop from starting.
    std::optional<int> endCode;
    options.endProcess = [&endCode](int code) {
        endCode = code;
        QApplication::exit(code);
    };

    TfrmClientMain window(options, linkOpener(*startup, service ? &*service : nullptr, settings, earlyListener));
    std::unique_ptr<platform::WindowEndpoint> endpoint;
    try {
        endpoint = std::make_unique<platform::WindowEndpoint>(window_name::kFileModuleClass, window.title(), window);
    } catch (const Exception& error) {
        Log::write("%s", error.what());
    }
    window.show();
    const int result = endCode ? *endCode : application.exec();
    endpoint.reset();
    Log::removeSink(&mailslot);
    return result;
}
