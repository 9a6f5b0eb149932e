/*
 * Runs driveRoots over four settings of the home folder against one temporary media folder and
 * compares the whole list, so the order of the entries counts as much as their paths. A case gives
 * just what follows the root entry, which the test puts in front itself.
 */
#include "platform/files/Drives.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempDir.h"

namespace rurovaz::platform {

// Found by GoogleTest beside the type it prints.
void PrintTo(const DriveRoot& root, std::ostream* out) {
    *out << root.path << " (kind " << static_cast<int>(root.kind) << ")";
}

namespace {

namespace fs = std::filesystem;

struct DriveCase {
    const char* name;
    const char* home;
    std::vector<DriveRoot> afterRoot;  // what follows "/"; "@" stands for the media folder
};

void PrintTo(const DriveCase& c, std::ostream* out) { *out << c.name; }

class DriveRootsTest : public testing::TestWithParam<DriveCase> {};

TEST_P(DriveRootsTest, RootThenHomeThenSortedMedia) {
    test::TempDir media;
    fs::create_directories(media.path() / "usb2");
    fs::create_directories(media.path() / "usb1");
    // Neither a plain file among the media nor a media folder that does not exist may add an entry
    // to the list or make the call fail.
    std::ofstream(media.path() / "not-a-medium") << "x";
    const DriveSources sources{GetParam().home, {media.path(), media.path() / "missing"}};

    std::vector<DriveRoot> expected{{"/", DriveKind::System}};
    for (DriveRoot root : GetParam().afterRoot) {
        // The media folder's path is known only at run time, so "@/usb1/" from the table becomes
        // that path followed by "/usb1/".
        if (root.path.starts_with("@")) {
            root.path = media.path().string() + root.path.substr(1);
        }
        expected.push_back(root);
    }
    EXPECT_EQ(driveRoots(sources), expected);
}

const DriveRoot kUsb1{"@/usb1/", DriveKind::Removable};
const DriveRoot kUsb2{"@/usb2/", DriveKind::Removable};

INSTANTIATE_TEST_SUITE_P(
    Cases, DriveRootsTest,
    testing::Values(DriveCase{"Home", "/home/ana", {{"/home/ana/", DriveKind::Fixed}, kUsb1, kUsb2}},
                    DriveCase{"HomeWithSlash", "/home/ana/", {{"/home/ana/", DriveKind::Fixed}, kUsb1, kUsb2}},
                    DriveCase{"HomeIsRoot", "/", {kUsb1, kUsb2}}, DriveCase{"NoHome", "", {kUsb1, kUsb2}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::platform
