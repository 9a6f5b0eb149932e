#pragma once

#include <string>

namespace rurovaz::viewer {

// The viewer's message boxes (caption "Veskor"), apart so that tests can read and answer them.
// Called on the window thread.
class OperatorPrompts {
public:
    virtual ~OperatorPrompts() = default;

    virtual void inform(const std::string& text) = 0;
    virtual void warn(const std::string& text) = 0;
    // Yes and No; true for Yes.
    virtual bool ask(const std::string& text) = 0;
    // OK and Cancel; true for OK. Where buttons do not matter it is the same question as ask().
    virtual bool confirm(const std::string& text) { return ask(text); }
};

}  // namespace rurovaz::viewer
