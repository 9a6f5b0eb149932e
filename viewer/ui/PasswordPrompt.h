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

// A password given up front (the command line's password file).
class FixedPassword final : public PasswordSource {
public:
    explicit FixedPassword(std::string password) : password_(std::move(password)) {}
    std::optional<std::string> password() override { return password_; }

private:
    std::string password_;
};

}  // namespace rurovaz::viewer
