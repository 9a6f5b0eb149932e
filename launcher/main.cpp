// Lanmara, the launcher: the operator's log-in to the service. It keeps the
// main-server connection of the log-in, starts the viewer for each
// connection request and serves it over the launcher pipe.
#include <QApplication>
#include <QLocale>

#include "common/contracts/HandOverPlace.h"
#include "common/core/FileVersion.h"
#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "launcher/engine/ProgramRunner.h"
#include "launcher/engine/StartupHousekeeping.h"
#include "launcher/ui/LauncherShell.h"
#include "launcher/ui/LauncherTexts.h"
#include "launcher/ui/SecondInstance.h"
#include "platform/system/Folders.h"
#include "platform/system/ProgramFolder.h"
#include "ui/SystemLanguage.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::launcher;

constexpr const char* kViewerProgram = "Veskor";

}  // namespace

// Returns 0 when another launcher is kept, 1 when the settings or the shell fail with an
// Exception, and otherwise the event loop's own result.
int main(int argc, char** argv) {
    // Comes first because removeOldFiles() may already log.
    Log::setPrefix("Viewer Launcher : ");
    const std::filesystem::path folder = platform::programFolder();
    removeOldFiles(folder);

    QApplication application(argc, argv);
    rurovaz::ui::useLanguageForQtTexts(application, QLocale::system());
    // The optional lets the settings outlive the try block that loads them.
    std::optional<ServiceSettings> settings;
    try {
        settings = ServiceSettings::load(ServiceSettings::locate(folder));
    } catch (const Exception& e) {
        Log::write("%s", e.what());
        return 1;
    }
    const std::string viewerVersion = readFileVersion(folder / kViewerProgram).value_or(text::kVersionWhenMissing);
    // Done before the check for another launcher, so a waiting updater is put in place even when
    // this process then leaves.
    replaceUpdater(folder);

    QtMessageBoxes boxes;
    if (settleOtherLauncher(boxes) == OtherLauncher::Kept) {
        return 0;
    }

    // Declared ahead of the shell, as `boxes` is, so that they are destroyed after it.
    SystemProgramRunner programs;
    HostFirewallPolicy firewall;
    try {
        // The local address goes in as a function, so it is looked up when called and not fixed
        // here.
        LauncherShell shell(ShellSetup{*settings, folder, hand_over::placeIn(platform::commonAppDataFolder()),
                                       platform::RegistryStore::localMachine(), programs, boxes, firewall,
                                       Clock::system(), [] { return platform::localAddress(); }, viewerVersion});
        QObject::connect(&shell, &LauncherShell::quitRequested, &application, &QApplication::quit);
        shell.show();
        // Blocks until quit() ends the loop; the shell lives in this block and so lasts as long as
        // the loop runs.
        return application.exec();
    } catch (const Exception& e) {
        Log::write("%s", e.what());
        return 1;
    }
}
