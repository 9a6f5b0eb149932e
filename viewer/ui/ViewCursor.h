#pragma once

#include <QCursor>

#include "viewer/core/RemoteCursor.h"

namespace rurovaz::viewer {

// The view's own mouse cursor. While the remote cursor is drawn into the
// picture the local pointer is a small dot, so it marks the spot without
// hiding the drawn shape; in view-only state it is the standard arrow.
QCursor viewCursor(bool viewOnly);

// The agent's cursor shape as the local mouse cursor, with its hot spot; the
// standard arrow while no shape has arrived.
QCursor localCursor(const CursorShape& shape);

// The wheel-button scroll's cursors: 210 while the pointer rests near where
// the middle button went down, 202 to 209 for the eight directions (202
// right, then clockwise: 204 down, 206 left, 208 up).
QCursor scrollCursor(int id);

}  // namespace rurovaz::viewer
