/*
 * Shows each notice or question in a modal window over parent_ and blocks until the user closes
 * it; confirm() and fileExists() then return the answer.
 */
#include "filetransfer/ui/WindowPrompts.h"

#include <QMessageBox>

#include "filetransfer/ui/FileExistsDialog.h"

namespace rurovaz::tobrel {

void BoxPrompts::warning(const QString& caption, const QString& text) { QMessageBox::warning(parent_, caption, text); }

void BoxPrompts::information(const QString& caption, const QString& text) {
    // Built by hand because the static QMessageBox helpers take no window flags, and this box
    // needs the stay-on-top hint.
    QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent_,
                    Qt::Dialog | Qt::WindowStaysOnTopHint);
    box.exec();
}

void BoxPrompts::error(const QString& caption, const QString& text) { QMessageBox::critical(parent_, caption, text); }

bool BoxPrompts::confirm(const QString& caption, const QString& text, bool warningIcon) {
    QMessageBox box(warningIcon ? QMessageBox::Warning : QMessageBox::Information, caption, text,
                    QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::No);
    // Any result other than Yes counts as a refusal.
    return box.exec() == QMessageBox::Yes;
}

FileExistsResult BoxPrompts::fileExists(const FileExistsQuestion& question) {
    TfrmFileExists dialog(language_, parent_);
    dialog.setQuestion(question);
    dialog.exec();
    // Read only after exec() returns, when the dialog has closed.
    return dialog.ResultValue();
}

}  // namespace rurovaz::tobrel
