/*
 * Maps locales to the LANGIDs of the UI languages and picks the one to start with. A locale name
 * is trimmed, parsed by QLocale and matched by language, with Chinese split into two by script and
 * territory; what finds no match becomes 1033. ChooseUiLanguage puts a stored choice before the
 * system's language and saves the latter when nothing was stored.
 */
#include "ui/common/UiLanguage.h"

#include <QLocale>
#include <QString>

namespace btd {

namespace {

// Rows stay in ascending LANGID order, as UiLanguages hands this array out directly. The array
// size is part of that function's return type, so a new row changes both.
constexpr std::array<UiLanguage, 15> kLanguages = {{
    {1028, "Chinese (Traditional, Taiwan)", "zh_TW", "zh_TW.UTF-8"},
    {1029, "Czech", "cs", "cs_CZ.UTF-8"},
    {1031, "German", "de", "de_DE.UTF-8"},
    {1033, "English (United States)", "", ""},
    {1036, "French", "fr", "fr_FR.UTF-8"},
    {1040, "Italian", "it", "it_IT.UTF-8"},
    {1041, "Japanese", "ja", "ja_JP.UTF-8"},
    {1042, "Korean", "ko", "ko_KR.UTF-8"},
    {1043, "Dutch", "nl", "nl_NL.UTF-8"},
    {1045, "Polish", "pl", "pl_PL.UTF-8"},
    {1046, "Portuguese (Brazil)", "pt_BR", "pt_BR.UTF-8"},
    {1049, "Russian", "ru", "ru_RU.UTF-8"},
    {1054, "Thai", "th", "th_TH.UTF-8"},
    {2052, "Chinese (Simplified, PRC)", "zh_CN", "zh_CN.UTF-8"},
    {3082, "Spanish (modern sort)", "es", "es_ES.UTF-8"},
}};

struct LanguageRow {
  QLocale::Language language;
  uint16_t langId;
};

// Chinese is decided by script and territory below.
constexpr LanguageRow kByLanguage[] = {
    {QLocale::Czech, 1029},   {QLocale::German, 1031},     {QLocale::English, 1033}, {QLocale::French, 1036},
    {QLocale::Italian, 1040}, {QLocale::Japanese, 1041},   {QLocale::Korean, 1042},  {QLocale::Dutch, 1043},
    {QLocale::Polish, 1045},  {QLocale::Portuguese, 1046}, {QLocale::Russian, 1049}, {QLocale::Thai, 1054},
    {QLocale::Spanish, 3082},
};

// Only Chinese looks at the territory; the other languages match on language alone, so de_AT gives
// 1031 and pt_PT gives 1046.
uint16_t LangIdFromLocale(const QLocale& locale) {
  QLocale::Language language = locale.language();
  if (language == QLocale::Chinese) {
    // Either sign is enough: the Traditional script, or one of the three territories that write
    // it. Thus zh_HK gives 1028 and zh_CN gives 2052.
    bool traditional = locale.script() == QLocale::TraditionalChineseScript || locale.territory() == QLocale::Taiwan ||
                       locale.territory() == QLocale::HongKong || locale.territory() == QLocale::Macao;
    return traditional ? 1028 : 2052;
  }
  for (const LanguageRow& row : kByLanguage) {
    if (row.language == language) {
      return row.langId;
    }
  }
  return 1033;
}

}  // namespace

const std::array<UiLanguage, 15>& UiLanguages() { return kLanguages; }

bool IsUiLanguage(uint16_t langId) {
  for (const UiLanguage& l : kLanguages) {
    if (l.langId == langId) {
      return true;
    }
  }
  return false;
}

const char* SystemLocaleOf(uint16_t langId) {
  for (const UiLanguage& l : kLanguages) {
    if (l.langId == langId) {
      return l.systemLocale;
    }
  }
  // An unknown id gets an empty string, not a null pointer, so callers can treat it like English.
  return "";
}

uint16_t LangIdFromLocaleName(std::string_view name) {
  // Drop the code set and modifier: "de_DE.UTF-8@euro" -> "de_DE".
  size_t cut = name.find_first_of(".@");
  // Without a "." or "@" cut is npos, and substr keeps the whole name.
  name = name.substr(0, cut);
  if (name.empty() || name == "C" || name == "POSIX") {
    return 1033;
  }
  QString text = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
  text.replace(QLatin1Char('-'), QLatin1Char('_'));
  QLocale locale(text);
  // QLocale falls back to the C locale for a name it does not know.
  if (locale.language() == QLocale::C) {
    return 1033;
  }
  // "zh_Hant" and "zh_TW" both reach here; QLocale fills the likely script and territory.
  return LangIdFromLocale(locale);
}

uint16_t GetSystemUiLanguage() {
  // The list is in the user's order of preference and only its first entry counts: Swedish before
  // German gives 1033, not 1031.
  const QStringList languages = QLocale::system().uiLanguages();
  if (!languages.isEmpty()) {
    QByteArray first = languages.first().toLatin1();
    return LangIdFromLocaleName(std::string_view(first.constData(), static_cast<size_t>(first.size())));
  }
  return LangIdFromLocale(QLocale::system());
}

// With 1031 stored and a system language of 1036 the result is 1031 and nothing is written; with 0
// stored, 1036 is written and returned. An empty readStored counts as 0, and an empty writeStored
// skips the saving.
uint16_t ChooseUiLanguage(const std::function<int()>& readStored, const std::function<void(int)>& writeStored,
                          uint16_t systemLangId) {
  int stored = readStored ? readStored() : 0;
  if (stored != 0) {
    return static_cast<uint16_t>(stored);
  }
  if (writeStored) {
    writeStored(systemLangId);
  }
  return systemLangId;
}

}  // namespace btd
