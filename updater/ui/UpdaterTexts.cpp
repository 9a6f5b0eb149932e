/*
 * Supplies the window's texts in Korean for a Korean system language and in English for any other,
 * and builds the title.
 */
#include "updater/ui/UpdaterTexts.h"

#include <QLocale>

namespace rurovaz::updater {

UpdaterTexts UpdaterTexts::english() {
    // Filled by position, so the order must match the struct's fields, and both languages need the
    // same placeholders in the format texts.
    return {"Time : 00:00",          "Time : %02d:%02d", "Speed : %0(KB/S)",     "Speed : %d(KB/S)",
            "Total Transfer Amount", "Current Transfer", "Current Transfer : %s"};
}

UpdaterTexts UpdaterTexts::korean() {
    return {"소요시간 : 00:01", "소요시간 : %02d:%02d", "전송속도 : %0(KB/S)", "전송속도 : %d(KB/S)",
            "전체 전송량",      "현재 전송량",          "현재 전송량 : %s"};
}

UpdaterTexts UpdaterTexts::forSystemLanguage() {
    return QLocale::system().language() == QLocale::Korean ? korean() : english();
}

std::string updaterTitle(const std::string& version) { return "Brindlecom Updater Ver. " + version; }

}  // namespace rurovaz::updater
