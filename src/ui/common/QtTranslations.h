#pragma once
// Qt's own texts (the buttons of message boxes, the file dialogs) in the UI language, switched
// together with the string tables.
#include <QString>
#include <cstdint>

namespace btd {

// The language part of Qt's translation files for a UI language: "de", "pt_BR", "zh_TW"; empty for
// English (United States), whose texts Qt has built in, and for a LANGID that is no UI language.
QString QtTranslationName(uint16_t langId);
// The folder that holds Qt's translation files ("qtbase_de.qm"), as Qt was installed.
QString QtTranslationsFolder();
// Replaces the Qt translation installed before with the one of the language; false when Qt ships
// none for it (English, Thai), and Qt's texts are English then.
bool InstallQtTranslations(uint16_t langId);
// The UI language from now on: the string tables' desired language and Qt's own texts.
void SwitchUiLanguage(uint16_t langId);

}  // namespace btd
