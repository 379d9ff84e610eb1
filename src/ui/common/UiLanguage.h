#pragma once
// The fifteen UI languages and the choice of the UI language at start.
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

namespace btd {

struct UiLanguage {
  uint16_t langId;
  const char* englishName;
  // The name Qt gives its own translations of this language (qtbase_<name>.qm): the language and,
  // where Qt has more than one variant, the territory; empty for English, Qt's own.
  const char* qtName;
  // The C library's locale of the language, whose texts of system errors the messages take.
  const char* systemLocale;
};

// In LANGID order.
const std::array<UiLanguage, 15>& UiLanguages();
bool IsUiLanguage(uint16_t langId);
// The C library's locale name of a UI language ("de_DE.UTF-8"); empty for English and unknown ids.
const char* SystemLocaleOf(uint16_t langId);

// The LANGID of a locale name ("de_DE.UTF-8", "pt-BR", "zh_TW", "zh-Hant"); English (United States)
// for "C", "POSIX", an empty name and every language without a table of its own.
uint16_t LangIdFromLocaleName(std::string_view name);
// The user's UI language from the locale (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
uint16_t GetSystemUiLanguage();

// The UI language: the stored choice when it is not 0, else the system's language, which is then
// stored at once so that the options find it set.
uint16_t ChooseUiLanguage(const std::function<int()>& readStored, const std::function<void(int)>& writeStored,
                          uint16_t systemLangId);

}  // namespace btd
