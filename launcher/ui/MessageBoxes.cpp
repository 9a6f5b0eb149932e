/*
 * Shows the launcher's notices and questions as modal Qt boxes. Each public call goes through one
 * helper, which logs the text, builds the box and blocks in exec() until the operator answers.
 */
#include "launcher/ui/MessageBoxes.h"

#include <QMessageBox>

#include "common/core/Log.h"

namespace rurovaz::launcher {
namespace {

QMessageBox::Icon qtIcon(MessageBoxes::Icon icon) {
    return icon == MessageBoxes::Icon::Warning ? QMessageBox::Warning : QMessageBox::Information;
}

int runBox(const std::string& caption, const std::string& text, QMessageBox::Icon icon,
           QMessageBox::StandardButtons buttons, Qt::WindowFlags extraFlags = {}) {
    // What the operator was told, for whoever reads the log after a support call.
    Log::write("message box: %s", text.c_str());
    QMessageBox box(icon, QString::fromStdString(caption), QString::fromStdString(text), buttons);
    // Joined to the flags the box already has, because setWindowFlags() replaces the whole set.
    box.setWindowFlags(box.windowFlags() | extraFlags);
    return box.exec();
}

}  // namespace

void QtMessageBoxes::inform(const std::string& caption, const std::string& text, Icon icon) {
    runBox(caption, text, qtIcon(icon), QMessageBox::Ok);
}

bool QtMessageBoxes::askYesNo(const std::string& caption, const std::string& text, Icon icon) {
    // Anything but Yes gives false, so closing the box with Escape does not count as consent.
    return runBox(caption, text, qtIcon(icon), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool QtMessageBoxes::askOkCancel(const std::string& caption, const std::string& text) {
    // Has no icon parameter: the caption and text are always shown with the question mark.
    return runBox(caption, text, QMessageBox::Question, QMessageBox::Ok | QMessageBox::Cancel,
                  Qt::WindowStaysOnTopHint) == QMessageBox::Ok;
}

}  // namespace rurovaz::launcher
