#pragma once

class QCoreApplication;
class QLocale;

namespace rurovaz::ui {

// Gives Qt's own texts (the OK, Cancel, Yes and No of message boxes, the file dialogs) the language of
// `language` — the programs pass the operator's desktop language, as the system's own message boxes have it —
// when Qt ships a translation for it. Without one they stay English and the missing translation is logged.
void useLanguageForQtTexts(QCoreApplication& application, const QLocale& language);

}  // namespace rurovaz::ui
