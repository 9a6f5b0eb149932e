/*
 * Builds the toolbar's pop-ups afresh from a snapshot of the session's state, so no menu has to be
 * kept up to date between openings. Each pop-up is first built in full for a service session. For
 * a standard server a filter then removes the commands that need the agent and tidies what is
 * left. The same command test is public, so that a command's run can be refused by the rule that
 * hides its item.
 */
#include "viewer/features/SessionMenu.h"

#include "viewer/features/CommandNumbers.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {
namespace {

using namespace command;

// The protocol level from which the agent takes Lock, Log-off and Power-off.
constexpr int kSessionEndCommandsLevel = 19;

MenuItem item(uint32_t id, const char* text, bool checked = false, bool enabled = true) {
    MenuItem result;
    result.command = id;
    result.text = text;
    result.checked = checked;
    result.enabled = enabled;
    return result;
}

// A toggle that shows its stop text while on.
MenuItem toggle(uint32_t id, const char* text, bool on, const char* stopText, bool enabled = true) {
    // The state shows in the text alone, so the check mark stays off. The command is the same for
    // start and stop.
    return item(id, on ? stopText : text, false, enabled);
}

MenuItem separator() {
    MenuItem result;
    result.kind = MenuItem::Kind::Separator;
    return result;
}

MenuItem subMenu(const char* text, std::vector<MenuItem> items) {
    MenuItem result;
    result.kind = MenuItem::Kind::SubMenu;
    result.text = text;
    result.items = std::move(items);
    return result;
}

// Reduces two flags to one of three commands, so exactly one cursor item is checked. A cursor that
// is not drawn wins: with cursorDrawn false, cursorYellow has no effect.
uint32_t cursorChoice(const ViewSettings& view) {
    if (!view.cursorDrawn) {
        return kCursorRemote;
    }
    return view.cursorYellow ? kCursorYellow : kCursorOwnColours;
}

std::vector<MenuItem> screenPopup(const MenuState& s) {
    // Scale and quality each compare one stored command with their items, so at most one item of a
    // group is checked. A pictureQuality of 0, before a choice is made, checks neither quality
    // item.
    std::vector<MenuItem> items{
        item(kRefresh, "새로고침\tCtrl+Alt+R"),
        separator(),
        item(kActualSize, "100%", s.scale == kActualSize),
        item(kThreeQuarters, "75%", s.scale == kThreeQuarters),
        item(kHalfSize, "50%", s.scale == kHalfSize),
        item(kFitToWindow, "뷰어창에 맞추기", s.scale == kFitToWindow),
        separator(),
        item(kFullScreen, "전체화면\tCtrl+Alt+Break", s.view.fullScreen),
        item(kAlwaysOnTop, "전체화면시 항상위에\tCtrl+Alt+M", s.view.alwaysOnTop),
        separator(),
        item(kHighQuality, "고픔질\tCtrl+Alt+K", s.pictureQuality == kHighQuality),
        item(kLowQuality, "저품질\tCtrl+Alt+L", s.pictureQuality == kLowQuality),
    };
    {
        items.push_back(
            subMenu("화면 전송 방식",
                    {item(kTransferAutomatic, "자동 선택", s.transferChoice == kTransferAutomatic),
                     item(kTransferNetworkFirst, "네트워크 우선", s.transferChoice == kTransferNetworkFirst),
                     item(kTransferRefreshFirst, "화면갱신  우선", s.transferChoice == kTransferRefreshFirst)}));
        items.push_back(
            toggle(kCaptureDriver, "캡쳐 드라이버 사용하기\tCtrl+Alt+G", s.captureDriver, text::k265StopCaptureDriver));
    }
    items.push_back(separator());
    items.push_back(item(kAutoScroll, "자동 스크롤\tCtrl+Alt+S", s.view.autoScroll));
    // Reads the same flag as the item above, inverted, so exactly one of the two scroll items is
    // checked.
    items.push_back(item(kWheelScroll, "마우스 휠 버튼으로 스크롤 하기\tCtrl+Alt+A", !s.view.autoScroll));
    const uint32_t cursor = cursorChoice(s.view);
    items.push_back(
        subMenu("마우스 옵션", {item(kCursorOwnColours, "마우스 옵션1 - 원본 색상", cursor == kCursorOwnColours),
                                item(kCursorYellow, "마우스 옵션1 - 노란색", cursor == kCursorYellow),
                                item(kCursorRemote, "마우스 옵션2", cursor == kCursorRemote)}));
    // With one monitor the whole sub-menu is left out. Otherwise monitorSelection 0 checks all
    // monitors, 1 the main one and 2 the second; the last item opens another window and has no
    // state to show.
    if (s.dualMonitor) {
        items.push_back(
            subMenu("모니터 선택", {item(kAllMonitors, "모든 모니터 보기\tCtrl+Alt+1", s.monitorSelection == 0),
                                    item(kMainMonitor, "메인 모니터 보기\tCtrl+Alt+2", s.monitorSelection == 1),
                                    item(kSecondMonitor, "서브 모니터 보기\tCtrl+Alt+3", s.monitorSelection == 2),
                                    separator(), item(kSecondMonitorElsewhere, "다른 윈도우에 서브모니터 보기")}));
    }
    items.push_back(separator());
    items.push_back(item(kSaveScreenSize, "화면크기 설정 저장", s.saveScreenSize));
    return items;
}

std::vector<MenuItem> windowPopup(const MenuState& s) {
    std::vector<MenuItem> items{
        item(kWindowsKey, "윈도우 시작 키"),
        item(kTaskManager, "작업관리자 실행\tCtrl+Alt+Esc"),
        item(kRunDialog, "윈도우 명령 실행창\tCtrl+Alt+I"),
        item(kCtrlAltDel, "Ctrl+Alt+Del\tCtrl+Alt+Shift+Del"),
        item(kExplorer, "윈도우 탐색기 실행\tCtrl+Alt+E"),
        item(kShowDesktop, "바탕화면 보기\tCtrl+Alt+X"),
        separator(),
    };
    // An agent below the level gets no items it would not take: at 18 only the restart item stands
    // in this group, at 19 all four do. Restart does not depend on the level.
    if (s.protocolMinor >= kSessionEndCommandsLevel) {
        items.push_back(item(kLockScreen, "원격지 윈도우 화면잠금\tCtrl+Alt+Q"));
        items.push_back(item(kLogOffRemote, "원격지 윈도우 로그오프\tCtrl+Alt+U"));
        items.push_back(item(kPowerOffRemote, "원격지 윈도우 전원끄기\tCtrl+Alt+P"));
    }
    items.push_back(item(kRestartRemote, "원격지 윈도우 재시작\tCtrl+Alt+End"));
    items.push_back(separator());
    items.push_back(
        toggle(kBlankRemoteScreen, "원격지 화면 가리기\tCtrl+Alt+J", s.blanking, text::k259UnblankRemoteScreen));
    if (s.windows8) {
        items.push_back(
            subMenu("Windows 8 기능",
                    {item(kCharmBar, "참바(Charm Bar) 열기\tAlt+Shift+C"),
                     item(kDesktop, "데스크탑화면 바로가기\tAlt+Shift+D"), item(kSearch, "검색창 열기\tAlt+Shift+Q"),
                     item(kSettings, "설정창 열기\tAlt+Shift+I"), item(kStartScreen, "시작화면 바로가기")}));
    }
    return items;
}

std::vector<MenuItem> extrasPopup(const MenuState& s) {
    // A pending start greys both sound items. Otherwise each is greyed only while the other is on,
    // so the two never run together from this menu and the running one can still be stopped. With
    // remoteSoundOn set, the remote sound item shows its stop text and stays enabled, while voice
    // chat is greyed.
    const bool pending = s.sound.startPending;
    std::vector<MenuItem> items{
        item(kFileTransfer, "파일전송"),
        item(kUpload, "파일 업로드"),
        item(kDownload, "파일 다운로드"),
        item(kClipboardFiles, "클립보드 파일전송"),
        separator(),
        toggle(kRemoteSound, "원격지 사운드 듣기\tCtrl+Alt+H", s.sound.remoteSoundOn, text::k260StopRemoteSound,
               !pending && !s.sound.voiceChatOn),
        toggle(kVoiceChat, "음성 대화 하기\tCtrl+Alt+C", s.sound.voiceChatOn, text::k261StopVoiceChat,
               !pending && !s.sound.remoteSoundOn),
        separator(),
        item(kChat, "문자 대화 하기\tCtrl+Alt+T"),
        item(kProcessList, "원격지 프로세스 리스트\tCtrl+Alt+W", false, !s.processListOpen),
        toggle(kDrawing, "원격지 화면에 그림 그리기\tCtrl+Alt+D", s.drawing, text::k258StopDrawing),
        item(kShowTypedKeys, "원격지 화면에 입력키 보이기\tCtrl+Alt+N", s.viewInputChar),
        separator(),
    };
    items.push_back(toggle(kRecording, "뷰어 화면 동영상 녹화 시작\tCtrl+Alt+Y", s.recording, text::k256StopRecording));
    items.push_back(item(kSavePicture, "뷰어 화면 이미지 저장\tCtrl+Alt+B"));
    items.push_back(separator());
    items.push_back(item(kViewOnly, "보기만하기", s.viewOnly));
    items.push_back(item(kHandOverControl, "제어권 전달"));
    items.push_back(separator());
    items.push_back(item(kUseHotKeys, "단축키 사용하기", s.useHotKey));
    items.push_back(item(kSendAltTab, "Alt+Tab 전송", s.sendAltTab));
    return items;
}

// Leaves out the service-only items, the sub-menus left empty, and separators that part nothing.
std::vector<MenuItem> standardOnly(std::vector<MenuItem> items) {
    std::vector<MenuItem> kept;
    for (MenuItem& entry : items) {
        // The kind is tested first because only a Command entry carries a meaningful number.
        if (entry.kind == MenuItem::Kind::Command && SessionMenu::serviceOnly(entry.command)) {
            continue;
        }
        if (entry.kind == MenuItem::Kind::SubMenu) {
            // Filtered before the emptiness test, since a sub-menu may lose everything. The
            // monitor sub-menu holds four service-only commands and a separator; the separator
            // finds nothing kept before it and goes too, so the sub-menu is dropped.
            entry.items = standardOnly(std::move(entry.items));
            if (entry.items.empty()) {
                continue;
            }
        }
        // Compared with the last entry kept, not the last one read, so that separators fall
        // together when the group between them is gone. In the extras pop-up all entries before
        // the recording item go this way, and the menu starts with recording.
        const bool repeatedSeparator =
            entry.kind == MenuItem::Kind::Separator && (kept.empty() || kept.back().kind == MenuItem::Kind::Separator);
        if (!repeatedSeparator) {
            kept.push_back(std::move(entry));
        }
    }
    // One removal is enough, as the loop never keeps two separators in a row. The window pop-up at
    // level 0 without the Windows 8 sub-menu loses restart and blanking, so its one remaining
    // separator is last and is removed here.
    if (!kept.empty() && kept.back().kind == MenuItem::Kind::Separator) {
        kept.pop_back();
    }
    return kept;
}

}  // namespace

// Every command not listed counts as available with a standard server. A new command that needs
// the agent must be added here, or its item stays in the menu of a standard session.
bool SessionMenu::serviceOnly(uint32_t id) {
    switch (id) {
        case kDrawing:
        case kTransferAutomatic:
        case kTransferNetworkFirst:
        case kTransferRefreshFirst:
        case kCaptureDriver:
        case kRestartRemote:
        case kFileTransfer:
        case kRemoteSound:
        case kBlankRemoteScreen:
        case kChat:
        case kVoiceChat:
        case kProcessList:
        case kAllMonitors:
        case kMainMonitor:
        case kSecondMonitor:
        case kHandOverControl:
        case kSecondMonitorElsewhere:
        case kPowerOffRemote:
        case kLogOffRemote:
        case kShowTypedKeys:
        case kClipboardFiles:
        case kUpload:
        case kDownload:
            return true;
        default:
            return false;
    }
}

std::vector<MenuItem> SessionMenu::popup(int index, const MenuState& state) {
    std::vector<MenuItem> items;
    switch (index) {
        case 0:
            items = screenPopup(state);
            break;
        case 1:
            items = windowPopup(state);
            break;
        case 2:
            items = extrasPopup(state);
            break;
        default:
            // An index outside 0 to 2 gives an empty menu, not an error.
            return {};
    }
    return state.serviceSession ? items : standardOnly(std::move(items));
}

}  // namespace rurovaz::viewer
