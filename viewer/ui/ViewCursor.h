#pragma once

#include <QCursor>

namespace rurovaz::viewer {

// The view's own mouse cursor. While the remote cursor is drawn into the
// picture the local pointer is a small dot, so it marks the spot without
// hiding the drawn shape; in view-only state it is the standard arrow.
QCursor viewCursor(bool viewOnly);

}  // namespace rurovaz::viewer
