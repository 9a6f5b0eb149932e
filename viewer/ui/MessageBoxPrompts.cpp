/*
 * Shows the viewer's message boxes and logs each text before its box opens, so the log has it even
 * while the box is still waiting. Every call returns only after the operator has closed the box.
 */
#include "viewer/ui/MessageBoxPrompts.h"

#include <QMessageBox>

#include "common/core/Log.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {
namespace {

// What the operator was told or asked, for whoever reads the log after a support call.
void logShown(const std::string& text) { Log::write("message box: %s", text.c_str()); }

}  // namespace

void MessageBoxPrompts::inform(const std::string& text) {
    logShown(text);
    QMessageBox::information(parent_, QString::fromUtf8(text::kCaption), QString::fromStdString(text));
}

void MessageBoxPrompts::warn(const std::string& text) {
    logShown(text);
    QMessageBox::warning(parent_, QString::fromUtf8(text::kCaption), QString::fromStdString(text));
}

// Escape or closing the box counts as No, so true needs a click on Yes or its key.
bool MessageBoxPrompts::ask(const std::string& text) {
    logShown(text);
    return QMessageBox::question(parent_, QString::fromUtf8(text::kCaption), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Like ask, but with OK and Cancel; dismissing the box gives false.
bool MessageBoxPrompts::confirm(const std::string& text) {
    logShown(text);
    return QMessageBox::question(parent_, QString::fromUtf8(text::kCaption), QString::fromStdString(text),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

}  // namespace rurovaz::viewer
