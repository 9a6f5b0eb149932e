#pragma once

// Where the toolbar's buttons sit on its 677 x 43 picture. The toolbar finds the button under the mouse here,
// and tools/viewer-art draws the pictures to these sizes, so both always agree.
namespace rurovaz::viewer::toolbar_layout {

struct Place {
    int x, y, width, height;
    constexpr bool contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};

inline constexpr int kBarWidth = 677;
inline constexpr int kBarHeight = 43;
inline constexpr int kButtonTop = 5;
inline constexpr int kButtonHeight = 33;
inline constexpr int kMenuWidth = 100;  // the three pop-up buttons carry their name beside the glyph
inline constexpr int kIconWidth = 40;
inline constexpr int kCollapseWidth = 22;

inline constexpr Place menuButton(int index) {
    return {10 + index * (kMenuWidth + 2), kButtonTop, kMenuWidth, kButtonHeight};
}
// The icon buttons in two groups: control, file transfer, drawing, remote sound; full screen, minimise, disconnect.
inline constexpr Place iconButton(int index) {
    return {(index < 4 ? 329 : 341) + index * (kIconWidth + 4), kButtonTop, kIconWidth, kButtonHeight};
}
inline constexpr Place kCollapse{650, kButtonTop, kCollapseWidth, kButtonHeight};
// Collapsed, only this tab at the bottom centre stays: the whole tab is the expand button.
inline constexpr Place kExpandTab{306, 28, 65, 15};
// Thin dividers drawn on the background between the groups.
inline constexpr int kDividers[] = {321, 509, 647};

}  // namespace rurovaz::viewer::toolbar_layout
