// The launcher's real hand-over writer and the viewer's real reader meet in the
// same file of the common application-data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "common/settings/ServiceSettings.h"
#include "launcher/engine/HandOverWriter.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "viewer/core/HandOver.h"

namespace rurovaz::test {
namespace {

// Both sides get the same cipher constants, loaded once, so the text can come back equal. The
// file's presence is checked before the viewer takes it, because taking it also removes it.
TEST(HandOverPlaceTest, TheViewerTakesWhatTheLauncherLeft) {
    TempDir dataDir;
    // Set before either side is asked for its default path, so that both resolve below the
    // temporary folder. The expected path is spelled out by hand, so the two sides cannot pass by
    // agreeing on a different place.
    ScopedEnvironment dataVariable("RUROVAZ_DATA_DIR", dataDir.path().c_str());
    const CipherConstants constants = ServiceSettings::load(ServiceSettings::locate(platform::programFolder())).cipher;
    const std::string text = "pipe=77<br>qoraid=abc@@@@@@@@<br>outerip=203.0.113.7<br>ip=127.0.0.1<br>port=52141";

    ASSERT_TRUE(launcher::writeHandOverFile(launcher::defaultHandOverFile(), constants, text));
    const std::filesystem::path expected = dataDir.path() / "Brindlecom" / "QORAOpt.bin";
    EXPECT_TRUE(std::filesystem::exists(expected));

    EXPECT_EQ(viewer::takeHandOverText(viewer::handOverPath(), constants), std::optional<std::string>(text));
    EXPECT_FALSE(std::filesystem::exists(expected));
}

}  // namespace
}  // namespace rurovaz::test
