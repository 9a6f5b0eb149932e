#pragma once

#include <QString>

#include "filetransfer/ui/TransferPlan.h"

class QWidget;

namespace rurovaz::tobrel {

class TMenuLanguage;

// The questions and notices the file-manager window puts to its user. The
// window's own are modal boxes and the conflict dialog; tests answer them.
class WindowPrompts {
public:
    virtual ~WindowPrompts() = default;

    virtual void warning(const QString& caption, const QString& text) = 0;
    virtual void information(const QString& caption, const QString& text) = 0;
    virtual void error(const QString& caption, const QString& text) = 0;
    // Yes/No with No as the default; `warningIcon` else the information icon.
    virtual bool confirm(const QString& caption, const QString& text, bool warningIcon) = 0;
    virtual FileExistsResult fileExists(const FileExistsQuestion& question) = 0;
};

// Message boxes over `parent` and TfrmFileExists.
class BoxPrompts final : public WindowPrompts {
public:
    BoxPrompts(QWidget* parent, const TMenuLanguage& language) : parent_(parent), language_(language) {}

    void warning(const QString& caption, const QString& text) override;
    void information(const QString& caption, const QString& text) override;
    void error(const QString& caption, const QString& text) override;
    bool confirm(const QString& caption, const QString& text, bool warningIcon) override;
    FileExistsResult fileExists(const FileExistsQuestion& question) override;

private:
    QWidget* parent_;
    const TMenuLanguage& language_;
};

}  // namespace rurovaz::tobrel
