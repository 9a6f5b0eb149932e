#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "viewer/core/StandardHandshake.h"

namespace rurovaz::viewer {

// Asks the operator for a standard server's password in a dialog on the
// window thread; the session thread waits for the answer.
class PasswordPrompt final : public PasswordSource {
public:
    // `owner` lives on the window thread; the dialog is shown over it.
    PasswordPrompt(QWidget& owner, QString server) : owner_(&owner), server_(std::move(server)) {}

    std::optional<std::string> password() override;

private:
    QPointer<QWidget> owner_;
    QString server_;
};

}  // namespace rurovaz::viewer
