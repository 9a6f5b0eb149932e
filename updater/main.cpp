// Pivarel, the updater: asks the gateway whether a newer version of the
// operator programs exists, installs it, and always ends by starting the
// launcher. No command-line arguments are used.
#include <QApplication>

#include "common/core/FileVersion.h"
#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "platform/registry/RegistryStore.h"
#include "platform/system/ProgramFolder.h"
#include "platform/system/ProgramStart.h"
#include "service/GatewayLookup.h"
#include "updater/engine/UpdateRun.h"
#include "updater/engine/UpdaterFolder.h"
#include "updater/ui/UpdaterDialog.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::updater;

constexpr std::string_view kUpdaterProgram = "Pivarel.exe";

void runUpdate(QApplication& app) {
    const std::filesystem::path folder = platform::programFolder();
    const ServiceSettings settings = ServiceSettings::load(ServiceSettings::locate(folder));

    service::GatewayLookup gateway(settings, platform::RegistryStore::localMachine(),
                                   service::GatewayListReading::WholeText);
    if (!gateway.GetGateWayServerIP()) {
        // The last address that worked, else the built-in one.
        gateway.loadGatewayAddress();
    }
    Log::write("Server = %s\n", gateway.gatewayAddress().c_str());

    const std::string ownVersion =
        readFileVersion(folder / platform::posixProgramName(kUpdaterProgram)).value_or(std::string(kNoVersion));
    // The dialog outlives the thread: the thread's last messages may still be queued for it.
    UpdaterDialog dialog(UpdaterTexts::forSystemLanguage(), ownVersion);
    UpdateRun run(settings, UpdaterFolder(folder), gateway, dialog);
    UpdateThread thread(run);
    QObject::connect(&dialog, &UpdaterDialog::updateEnded, &app, &QApplication::quit);
    QObject::connect(&dialog, &QDialog::rejected, &app, &QApplication::quit);
    dialog.begin([&thread] { thread.resume(); });
    app.exec();
    // Closing the window by hand ends the attempt: downloads stop, nothing half is installed.
    thread.requestStop();
    thread.join();
}

void startLauncher() {
    try {
        platform::startProgram(kLauncherProgram, {});
    } catch (const platform::ProgramStartError& e) {
        Log::write("%s not started: %s", std::string(kLauncherProgram).c_str(), e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    Log::setPrefix("Updater : ");
    QApplication app(argc, argv);
    // A closed (hidden) dialog must not end the program before the thread is done.
    app.setQuitOnLastWindowClosed(false);
    try {
        runUpdate(app);
    } catch (const std::exception& e) {
        Log::write("update not attempted: %s", e.what());
    }
    startLauncher();
    return 0;
}
