#include "viewer/ui/MessageBoxPrompts.h"

#include <QMessageBox>

#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {

void MessageBoxPrompts::inform(const std::string& text) {
    QMessageBox::information(parent_, QString::fromUtf8(text::kCaption), QString::fromStdString(text));
}

void MessageBoxPrompts::warn(const std::string& text) {
    QMessageBox::warning(parent_, QString::fromUtf8(text::kCaption), QString::fromStdString(text));
}

bool MessageBoxPrompts::ask(const std::string& text) {
    return QMessageBox::question(parent_, QString::fromUtf8(text::kCaption), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace rurovaz::viewer
