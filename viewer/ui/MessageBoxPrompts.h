#pragma once

#include <QWidget>

#include "viewer/features/OperatorPrompts.h"

namespace rurovaz::viewer {

// The viewer's message boxes as Qt shows them: modal over `parent`, with the viewer's caption.
class MessageBoxPrompts final : public OperatorPrompts {
public:
    explicit MessageBoxPrompts(QWidget* parent) : parent_(parent) {}

    void inform(const std::string& text) override;
    void warn(const std::string& text) override;
    bool ask(const std::string& text) override;
    bool confirm(const std::string& text) override;

private:
    QWidget* parent_;
};

}  // namespace rurovaz::viewer
