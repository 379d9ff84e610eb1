/*
 * Finds the font family for a UI language by asking fontconfig directly. LanguageFont takes the
 * application's font, FontLanguage turns the language into a fontconfig tag, and FontFamilyFor
 * runs the match with both; only the family of the font is then replaced.
 */
#include "ui/LanguageFont.h"

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <algorithm>
#include <cctype>

namespace btd::testing {

std::string FontLanguage(const UiLanguage& language) {
  // An empty qtName stands for English. A name such as "pt_BR" becomes "pt-br" in the two steps
  // below.
  std::string name = *language.qtName ? language.qtName : "en";
  std::replace(name.begin(), name.end(), '_', '-');
  // The unsigned char parameter matters: tolower is undefined for negative values other than EOF.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  return name;
}

QString FontFamilyFor(const QString& family, const std::string& fontLanguage) {
  // As Qt asks it for the application's font: the family with the locale's language, the configuration's
  // substitutions and defaults, the best match.
  FcPattern* pattern = FcPatternCreate();
  const QByteArray name = family.toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(fontLanguage.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  QString found;
  FcChar8* matched = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch) {
    // The matched string belongs to the pattern, so it is copied before the pattern is destroyed.
    found = QString::fromUtf8(reinterpret_cast<const char*>(matched));
  }
  if (match) {
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

QFont LanguageFont(const UiLanguage& language) {
  QFont font = QApplication::font();
  const QString family = FontFamilyFor(font.family(), FontLanguage(language));
  // Without a match the application's own family stays.
  if (!family.isEmpty()) {
    font.setFamily(family);
  }
  return font;
}

}  // namespace btd::testing
