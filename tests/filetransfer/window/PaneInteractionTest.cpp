// What the user's hands do between and around the panes: drops from one pane on the other, the focus and the
// buttons that follow it, the focus given back after a listing, and the centre bar's drag.
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest/QTest>

#include <fstream>

#include "filetransfer/engine/WindowMessages.h"
#include "filetransfer/ui/FileExistsDialog.h"
#include "filetransfer/ui/MenuLanguage.h"
#include "filetransfer/ui/SkinManager.h"
#include "platform/system/ProgramFolder.h"
#include "tests/filetransfer/window/WindowFixture.h"

namespace rurovaz::tobrel::test {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// The client pane on a folder holding x, y and the folder sub; the remote pane on /desk/folder holding r1 and
// the folder rdir.
class TobrelPanes : public TobrelWindowTest {
protected:
    void open() {
        local_ = folder_.path() / "local";
        fs::create_directories(local_ / "sub");
        std::ofstream(local_ / "x") << "x";
        std::ofstream(local_ / "y") << "y";
        openWindow();
        openClientFolder(local_);
        openRemoteFolder("r1|file|4|0*rdir|dir|0|0*");
        calls_.clear();
    }
    FilePane& client() { return window_->pane(FilePane::Client); }
    FilePane& remote() { return window_->pane(FilePane::Remote); }
    void selectOnly(FilePane& pane, const char* name) {
        pane.list()->clearSelection();
        pane.findListed(name)->setSelected(true);
    }
    // Where a child of the selected node shows in the tree (opened as the user would).
    QPoint centreOf(FilePane& pane, const char* node) {
        pane.selectedNode()->setExpanded(true);
        return pane.tree()->visualItemRect(pane.childNode(pane.selectedNode(), node, false)).center();
    }
    fs::path local_;
};

TEST_F(TobrelPanes, ADropDoesWhatItsSourceAndTargetSay) {
    struct Case {
        const char* name;
        std::function<void()> drop;
        std::function<Calls(const std::string& local)> expected;
    };
    const Case cases[] = {
        {"ClientListOnRemoteList",
         [this] {
             selectOnly(client(), "x");
             window_->drop(client().list(), remote().list(), {});
         },
         [](const std::string& local) {
             return Calls{"put " + local + "/x*NORMAL", "commit put " + local + " -> /desk/folder"};
         }},
        // Items dropped on a tree node go into that node; the node selected before stays selected.
        {"RemoteListOnAClientTreeNode",
         [this] {
             selectOnly(remote(), "r1");
             QTreeWidgetItem* before = client().selectedNode();
             window_->drop(remote().list(), client().tree(), centreOf(client(), "sub"));
             EXPECT_EQ(client().selectedNode(), before);
         },
         [](const std::string& local) {
             return Calls{"get /desk/folder/r1*NORMAL", "commit get " + local + "/sub <- /desk/folder"};
         }},
        // A tree's folder goes whole, into the target pane's folder, from its parent.
        {"ClientTreeOnRemoteList", [this] { window_->drop(client().tree(), remote().list(), {}); },
         [](const std::string& local) {
             return Calls{"put " + local + "*OVERWRITE",
                          "commit put " + fs::path(local).parent_path().string() + " -> /desk/folder"};
         }},
        {"RemoteTreeOnAClientTreeNode",
         [this] { window_->drop(remote().tree(), client().tree(), centreOf(client(), "sub")); },
         [](const std::string& local) {
             return Calls{"get /desk/folder*OVERWRITE", "commit get " + local + "/sub <- /desk"};
         }},
        {"WithinOnePane",
         [this] {
             selectOnly(client(), "x");
             window_->drop(client().list(), client().tree(), centreOf(client(), "sub"));
         },
         [](const std::string&) { return Calls{}; }},
        {"OnATreeWhereNoNodeIs",
         [this] {
             selectOnly(remote(), "r1");
             window_->drop(remote().list(), client().tree(), {5, client().tree()->viewport()->height() - 2});
         },
         [](const std::string&) { return Calls{}; }},
        {"WhileATransferRuns",
         [this] {
             selectOnly(client(), "x");
             window_->upload();
             calls_.clear();
             window_->drop(remote().tree(), client().list(), {});
         },
         [](const std::string&) { return Calls{}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        c.drop();
        EXPECT_EQ(calls_, c.expected(local_.string()));
    }
}

// A focused tree or list takes the info-background colour and gives the window colour back when it loses the
// focus; the client list enables upload, the remote list download, a tree neither.
TEST_F(TobrelPanes, TheFocusColoursItsControlAndTheTransferButtonsFollowIt) {
    open();
    auto* upload = window_->findChild<QPushButton*>("btnUpload");
    auto* download = window_->findChild<QPushButton*>("btnDownload");
    const QColor focused = QApplication::palette().color(QPalette::ToolTipBase);
    const QColor plain = QApplication::palette().color(QPalette::Base);
    ASSERT_NE(focused, plain);
    struct Case {
        const char* name;
        QTreeWidget* control;
        bool upload, download;
    };
    const Case cases[] = {{"ClientList", client().list(), true, false},
                          {"RemoteList", remote().list(), false, true},
                          {"ClientTree", client().tree(), false, false},
                          {"RemoteTree", remote().tree(), false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(c.control, &in);
        EXPECT_EQ(c.control->palette().color(QPalette::Base), focused);
        EXPECT_EQ(upload->isEnabled(), c.upload);
        EXPECT_EQ(download->isEnabled(), c.download);
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QApplication::sendEvent(c.control, &out);
        EXPECT_EQ(c.control->palette().color(QPalette::Base), plain);
    }
}

// A press in a list names the control that gets the focus back once the next listing has been shown.
TEST_F(TobrelPanes, AfterAListingTheFocusGoesBackToTheListLastPressed) {
    open();
    QApplication::setActiveWindow(window_.get());
    QTreeWidgetItem* item = remote().findListed("r1");
    QTest::mouseClick(remote().list()->viewport(), Qt::LeftButton, {}, remote().list()->visualItemRect(item).center());
    client().tree()->setFocus();
    ASSERT_EQ(window_->focusWidget(), client().tree());

    window_->setActiveSide(FilePane::Remote);
    window_->refresh();
    give(WM_REMOTE_LIST, 0, "r1|file|4|0*");
    EXPECT_TRUE(processUntil([&] { return window_->focusWidget() == remote().list(); }));
}

// Dragging the skin's centre bar, beneath both panes, moves the boundary between tree and list in each; a
// move downwards is refused once a list is 50 pixels high or less, a move upwards once a tree is.
TEST_F(TobrelPanes, TheCentreBarFollowsTheMouseWithinItsFiftyPixelLimits) {
    openWindow(TfrmClientMain::Role::Direct, platform::programFolder() / "TobrelE.jar");
    ASSERT_NE(window_->skin(), nullptr);
    QWidget* bar = window_->skin()->Body("imgBtnBackground");
    QWidget* arrow = window_->skin()->Body("btnTransferClientToRemote");
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(arrow, nullptr);
    const auto drag = [&](int dy) {
        const QPointF from = bar->mapToGlobal(QPointF(bar->width() / 2.0, bar->height() / 2.0));
        const QPointF to = from + QPointF(0, dy);
        QMouseEvent press(QEvent::MouseButtonPress, bar->mapFromGlobal(from), from, Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &press);
        QMouseEvent move(QEvent::MouseMove, bar->mapFromGlobal(to), to, Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(bar, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, bar->mapFromGlobal(to), to, Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(bar, &release);
    };
    const auto heights = [&] {
        return std::vector<int>{client().tree()->height(), client().list()->height(), remote().tree()->height(),
                                remote().list()->height()};
    };
    const std::vector<int> start = heights();
    const int arrowY = arrow->y();
    drag(20);
    EXPECT_EQ(heights(), (std::vector<int>{start[0] + 20, start[1] - 20, start[2] + 20, start[3] - 20}));
    EXPECT_EQ(arrow->y(), arrowY);  // the bar's own items stay on it

    for (int i = 0; i < 40 && remote().list()->height() > 50; ++i) {
        drag(30);
    }
    EXPECT_EQ(remote().list()->height(), 50);
    const std::vector<int> lowest = heights();
    drag(30);
    EXPECT_EQ(heights(), lowest);  // refused
    drag(-30);
    EXPECT_EQ(remote().list()->height(), 80);

    for (int i = 0; i < 40 && remote().tree()->height() > 50; ++i) {
        drag(-30);
    }
    EXPECT_EQ(remote().tree()->height(), 50);
    const std::vector<int> highest = heights();
    drag(-30);
    EXPECT_EQ(heights(), highest);  // refused
}

// Each of the conflict dialog's six buttons gives its answer; in Korean and in English every text fits its
// designed 85-pixel button.
TEST_F(TobrelPanes, TheConflictDialogsButtonsAnswerAndTheirTextsFit) {
    const std::pair<FileExistsResult, const char*> buttons[] = {
        {FileExistsResult::Overwrite, "Overwriting"},
        {FileExistsResult::AllOverwrite, "All Overwriting"},
        {FileExistsResult::Skip, "Skip"},
        {FileExistsResult::AllSkip, "All Skip"},
        {FileExistsResult::Append, "Append"},
        {FileExistsResult::Cancel, "Cancel"},
    };
    for (const TLanguageType type : {ltKorean, ltEnglish}) {
        SCOPED_TRACE(type);
        TMenuLanguage language;
        ASSERT_TRUE(language.Load(type, platform::programFolder()));
        for (const auto& [result, english] : buttons) {
            TfrmFileExists dialog(language, nullptr);
            dialog.setQuestion(
                FileExistsQuestion{"/r/a.txt", {"a.txt", "1.00", "d1", false}, {"a.txt", "2.00", "d2", false}});
            QPushButton* button = dialog.button(result);
            ASSERT_NE(button, nullptr);
            if (type == ltEnglish) {
                EXPECT_EQ(button->text(), english);
            }
            EXPECT_EQ(button->width(), 85);
            EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(button->text()), button->width() - 8)
                << button->text().toStdString();
            dialog.show();
            button->click();
            EXPECT_EQ(dialog.ResultValue(), result);
            EXPECT_FALSE(dialog.isVisible());
        }
    }
}

}  // namespace
}  // namespace rurovaz::tobrel::test
