#include <filesystem>
#include <map>
#include <string>

#include "filetransfer/engine/TcpClient.h"
#include "platform/system/ProgramFolder.h"
#include "tests/filetransfer/CliServer.h"
#include "tests/filetransfer/window/WindowFixture.h"

namespace rurovaz::tobrel::test {
namespace {

namespace fs = std::filesystem;

// Every file and folder under `root`, by relative path, with the file's bytes.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        tree[relative] = entry.is_directory() ? "<dir>" : rurovaz::test::fileContents(entry.path());
    }
    return tree;
}

// The real window with the engine's client, against tobrel-cli serving this machine.
class TobrelWindowEndToEnd : public TobrelWindowTest {
protected:
    TfrmClientMain& openOnServer(const std::string& address) {
        const size_t colon = address.rfind(':');
        const std::string host = address.substr(0, colon);
        const auto port = static_cast<uint16_t>(std::stoi(address.substr(colon + 1)));
        TfrmClientMain::Options options;
        options.id = "e2e@@@@@@@@";
        options.dataFolder = folder_.path() / "data";
        options.endProcess = [this](int code) { exitCodes_.push_back(code); };
        EngineSettings settings;
        settings.receiveFolder = folder_.path() / "received";
        window_ = std::make_unique<TfrmClientMain>(
            options,
            [host, port, settings](WindowSink& owner) {
                return linkOver(std::make_unique<TcpClient>(owner, ClientRole::Direct, host, port, settings));
            },
            std::make_unique<ScriptedPrompts>(prompts_));
        window_->show();
        return *window_;
    }

    // Opens a folder in a pane through a root node of its own and waits for its listing.
    void open(FilePane::Side side, const fs::path& folder) {
        FilePane& pane = window_->pane(side);
        QTreeWidgetItem* node = pane.addRoot(QString::fromStdString(folder.string()), folder.string(), QIcon());
        window_->openNode(side, node);
        ASSERT_TRUE(processUntil([&] { return !window_->isLocked(); }));
    }

    void selectOnly(FilePane::Side side, const char* name) {
        FilePane& pane = window_->pane(side);
        pane.list()->clearSelection();
        QTreeWidgetItem* item = pane.findListed(name);
        ASSERT_NE(item, nullptr) << name;
        item->setSelected(true);
    }
};

TEST_F(TobrelWindowEndToEnd, ATreeGoesUpAndComesBackByteIdentical) {
    const fs::path source = folder_.path() / "source";
    rurovaz::test::writeRandomFile(source / "tree" / "big.bin", (3u << 19) + 12345, 1);  // several chunks and a tail
    rurovaz::test::writeRandomFile(source / "tree" / "sub" / "small.txt", 17, 2);
    rurovaz::test::writeRandomFile(source / "tree" / "sub" / "deeper" / "empty.dat", 0, 3);
    fs::create_directories(source / "tree" / "empty-folder");
    const fs::path remote = folder_.path() / "remote";
    const fs::path back = folder_.path() / "back";
    fs::create_directories(remote);
    fs::create_directories(back);

    CliServer server({});
    openOnServer(server.address());
    // The remote tree is built from the server's first drive answer.
    ASSERT_TRUE(processUntil([&] { return window_->pane(FilePane::Remote).tree()->topLevelItemCount() > 0; }));
    ASSERT_TRUE(processUntil([&] { return !window_->isLocked(); }));

    open(FilePane::Client, source);
    open(FilePane::Remote, remote);
    selectOnly(FilePane::Client, "tree");
    window_->upload();
    ASSERT_TRUE(processUntil(
        [&] { return !window_->isLocked() && window_->pane(FilePane::Remote).findListed("tree") != nullptr; }));
    EXPECT_EQ(treeOf(remote / "tree"), treeOf(source / "tree"));

    open(FilePane::Client, back);
    selectOnly(FilePane::Remote, "tree");
    window_->download();
    ASSERT_TRUE(processUntil(
        [&] { return !window_->isLocked() && window_->pane(FilePane::Client).findListed("tree") != nullptr; }));
    EXPECT_EQ(treeOf(back / "tree"), treeOf(source / "tree"));
    // The window as its user sees it, both panes filled, kept beside the tests to be looked at.
    EXPECT_TRUE(
        window_->grab().save(QString::fromStdString((platform::programFolder() / "tobrel-window.png").string())));
    EXPECT_TRUE(prompts_.notices.empty());
    EXPECT_TRUE(exitCodes_.empty());
}

}  // namespace
}  // namespace rurovaz::tobrel::test
