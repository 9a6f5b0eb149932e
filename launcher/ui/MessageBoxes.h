#pragma once

#include <string>

namespace rurovaz::launcher {

// The launcher's message boxes, apart so that tests can read and answer them.
class MessageBoxes {
public:
    enum class Icon { Information, Warning };

    virtual ~MessageBoxes() = default;

    // OK only.
    virtual void inform(const std::string& caption, const std::string& text, Icon icon) = 0;
    // Yes and No; true for Yes.
    virtual bool askYesNo(const std::string& caption, const std::string& text, Icon icon) = 0;
    // OK and Cancel, above every other window; true for OK.
    virtual bool askOkCancel(const std::string& caption, const std::string& text) = 0;
};

// Modal Qt message boxes.
class QtMessageBoxes final : public MessageBoxes {
public:
    void inform(const std::string& caption, const std::string& text, Icon icon) override;
    bool askYesNo(const std::string& caption, const std::string& text, Icon icon) override;
    bool askOkCancel(const std::string& caption, const std::string& text) override;
};

}  // namespace rurovaz::launcher
