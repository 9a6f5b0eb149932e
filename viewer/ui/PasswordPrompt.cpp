#include "viewer/ui/PasswordPrompt.h"

#include <QInputDialog>
#include <QLineEdit>

namespace rurovaz::viewer {

std::optional<std::string> PasswordPrompt::password() {
    std::optional<std::string> answer;
    QWidget* owner = owner_.data();
    if (owner == nullptr) {
        return answer;
    }
    QMetaObject::invokeMethod(
        owner,
        [&] {
            bool accepted = false;
            const QString text =
                QInputDialog::getText(owner, QStringLiteral("Veskor"), QStringLiteral("Password for %1:").arg(server_),
                                      QLineEdit::Password, QString(), &accepted);
            if (accepted) {
                answer = text.toStdString();
            }
        },
        Qt::BlockingQueuedConnection);
    return answer;
}

}  // namespace rurovaz::viewer
