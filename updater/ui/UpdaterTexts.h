#pragma once

#include <string>

namespace rurovaz::updater {

// The texts of the updater window, English or Korean (the system language decides).
struct UpdaterTexts {
    std::string timeAtStart;
    std::string timeFormat;  // minutes, seconds
    std::string speedAtStart;
    std::string speedFormat;  // KB/s
    std::string total;
    std::string currentAtStart;
    std::string currentFormat;  // file name

    static UpdaterTexts english();
    static UpdaterTexts korean();
    static UpdaterTexts forSystemLanguage();
};

// The window title: the fixed text and the updater's own version.
std::string updaterTitle(const std::string& version);

}  // namespace rurovaz::updater
