#pragma once

#include <string_view>

namespace rurovaz::viewer {

// Writes one option of the viewer's settings file (section "option") at once. Called on the window thread.
class OptionSaver {
public:
    virtual ~OptionSaver() = default;
    virtual void saveOption(std::string_view key, int value) = 0;
};

}  // namespace rurovaz::viewer
