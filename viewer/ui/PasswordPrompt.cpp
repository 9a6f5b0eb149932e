/*
 * Fetches a password from a dialog on the window thread for a caller on another thread, giving no
 * value if the owner is gone or the operator cancels.
 */
#include "viewer/ui/PasswordPrompt.h"

#include <QInputDialog>
#include <QLineEdit>

#include "common/core/StringStorage.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {

std::optional<std::string> PasswordPrompt::password() {
    std::optional<std::string> answer;
    QWidget* owner = owner_.data();
    if (owner == nullptr) {
        return answer;
    }
    // The caller blocks until the lambda has run, so capturing locals by reference works; called
    // on the window thread itself, this would deadlock.
    QMetaObject::invokeMethod(
        owner,
        [&] {
            bool accepted = false;
            const QString label = QString::fromStdString(
                StringStorage::format(text::kStandardPassword, server_.toUtf8().constData()).str());
            const QString text = QInputDialog::getText(owner, QString::fromUtf8(text::kCaption), label,
                                                       QLineEdit::Password, QString(), &accepted);
            // An accepted empty text is still an answer, unlike a cancel.
            if (accepted) {
                answer = text.toStdString();
            }
        },
        Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace rurovaz::viewer
