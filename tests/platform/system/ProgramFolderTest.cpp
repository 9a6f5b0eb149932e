/*
 * Checks programFolder() by looking for the test binary, platform_tests, in the folder it returns.
 */
#include "platform/system/ProgramFolder.h"

#include <gtest/gtest.h>

namespace rurovaz::platform {
namespace {

TEST(ProgramFolderTest, IsTheFolderOfTheRunningExecutable) {
    const auto folder = programFolder();
    EXPECT_TRUE(std::filesystem::exists(folder / "platform_tests"));
}

}  // namespace
}  // namespace rurovaz::platform
