#pragma once

#include "viewer/ui/ToolbarLayout.h"

// Where the drawing tool's nine buttons sit on its 74 x 162 picture: two groups of four (pen colours, pen widths)
// and button 8 below them. The tool finds the button under the mouse here, and tools/viewer-art draws the picture
// to these places, so both always agree.
namespace rurovaz::viewer::drawing_layout {

using Place = toolbar_layout::Place;

inline constexpr int kWidth = 74;
inline constexpr int kHeight = 162;
inline constexpr int kButtonCount = 9;
inline constexpr int kSide = 26;
// Between the two groups, a thin divider.
inline constexpr int kDividerY = 67;

inline constexpr Place button(int index) {
    if (index == 8) {
        return {8, 134, 58, 22};
    }
    const int inGroup = index % 4;
    const int top = index < 4 ? 6 : 72;
    return {8 + (inGroup % 2) * (kSide + 6), top + (inGroup / 2) * (kSide + 4), kSide, kSide};
}

// The button under a point of the picture; -1 when none.
inline constexpr int buttonAt(int x, int y) {
    for (int index = 0; index < kButtonCount; ++index) {
        if (button(index).contains(x, y)) {
            return index;
        }
    }
    return -1;
}

}  // namespace rurovaz::viewer::drawing_layout
