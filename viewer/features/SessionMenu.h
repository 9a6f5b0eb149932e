#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/features/SessionFrame.h"
#include "viewer/features/SessionModules.h"

namespace rurovaz::viewer {

// What the pop-ups show when they open.
struct MenuState {
    uint32_t scale = 40017;  // the scale command in force
    ViewSettings view;
    uint32_t pictureQuality = 0;      // 40015 or 40016 once chosen
    uint32_t transferChoice = 40021;  // 40021, 40062 or 40023
    bool dualMonitor = false;
    int monitorSelection = 0;
    bool viewInputChar = false;
    bool sendAltTab = false;
    bool saveScreenSize = false;
    bool useHotKey = true;
    bool viewOnly = false;
    bool recording = false;
    bool drawing = false;
    bool blanking = false;
    bool captureDriver = false;
    SoundStatus sound;
    bool processListOpen = false;
    int protocolMinor = 0;
    bool windows8 = false;
    // False for a session with a standard server: the items that need the service's agent are left out.
    bool serviceSession = true;
};

struct MenuItem {
    enum class Kind { Command, Separator, SubMenu };
    Kind kind = Kind::Command;
    uint32_t command = 0;  // Command only
    std::string text;      // Command and SubMenu; a tab parts the text from its short-cut
    bool checked = false;
    bool enabled = true;
    std::vector<MenuItem> items;  // SubMenu only
};

// Menu 102: the toolbar's three pop-ups (0 screen, 1 window, 2 extras), as they are to be shown in `state`.
class SessionMenu {
public:
    static constexpr int kPopupCount = 3;

    static std::vector<MenuItem> popup(int index, const MenuState& state);
    // Commands that need the service's agent: neither shown nor run in a session with a standard server.
    static bool serviceOnly(uint32_t command);
};

}  // namespace rurovaz::viewer
