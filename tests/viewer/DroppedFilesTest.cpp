// The file list of a drop or of the clipboard, as the drop hand-over takes it (Qt's offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QUrl>
#include <filesystem>

#include "common/text/IniFile.h"
#include "tests/support/TempDir.h"
#include "viewer/features/DropHandOver.h"
#include "viewer/ui/DroppedFiles.h"

namespace rurovaz::viewer::test {
namespace {

namespace fs = std::filesystem;

QUrl local(const fs::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

TEST(DroppedFiles, TakesTheLocalItemsInOrderAndLeavesOtherUrlsOut) {
    QMimeData data;
    data.setUrls(
        {local("/data/b.txt"), QUrl("https://example.invalid/x.zip"), local("/data/folder"), local("/data/a b.doc")});
    // The web address leaves no gap in the list. The folder is kept at this stage, as skipping
    // folders is left to the hand-over, and the space in "a b.doc" comes through the URL
    // unchanged.
    EXPECT_EQ(droppedFiles(&data), (std::vector<fs::path>{"/data/b.txt", "/data/folder", "/data/a b.doc"}));

    QMimeData text;
    text.setText("/data/b.txt");
    // Only URLs count: text that happens to look like a path must not turn into a file to hand
    // over.
    EXPECT_TRUE(droppedFiles(&text).empty()) << "a path as text is no file list";
    EXPECT_TRUE(droppedFiles(nullptr).empty());
}

// The clipboard's file list (40061) goes to dropfiles.ini like a drop, and asks for the file module.
TEST(DroppedFiles, TheClipboardsFileListIsHandedToTheFileModule) {
    rurovaz::test::TempDir data;
    rurovaz::test::TempDir files;
    rurovaz::test::writeRandomFile(files.path() / "report.txt", 5, 1);
    fs::create_directory(files.path() / "photos");
    // The clipboard takes ownership in setMimeData, so the object is made with new and must not be
    // deleted here.
    auto* copied = new QMimeData;
    copied->setUrls({local(files.path() / "photos"), local(files.path() / "report.txt")});
    QApplication::clipboard()->setMimeData(copied);

    int starts = 0;
    DropHandOver handOver(data.path(), [&starts] { ++starts; });
    // The whole path is run: clipboard, list, ini file. "photos" is first on the clipboard but is
    // skipped as a folder, so report.txt becomes file1 and the count is 1, not 2.
    EXPECT_TRUE(handOver.hand(droppedFiles(QApplication::clipboard()->mimeData())));
    const IniFile ini = IniFile::load(data.path() / "TobrelFile" / "dropfiles.ini");
    EXPECT_EQ(ini.read("dropfiles", "file1", ""), "report.txt");
    EXPECT_EQ(ini.read("dropfiles", "folder", ""), files.path().string() + "\\");
    EXPECT_EQ(ini.read("dropfiles", "filecount", ""), "1");
    EXPECT_EQ(starts, 1);
}

}  // namespace
}  // namespace rurovaz::viewer::test
