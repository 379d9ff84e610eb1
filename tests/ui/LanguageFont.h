#pragma once
// The font a user of a language sees the windows in: the application's font family ("Sans Serif")
// as fontconfig resolves it for a locale of that language (Loma for Thai, WenQuanYi Micro Hei for
// Chinese, Japanese and Korean), at the application font's size. A test that draws its windows in it
// measures what the user's screen shows, not the windows of an English locale with the glyphs of
// another script borrowed from a fallback font.
#include <QFont>
#include <QString>
#include <string>

#include "ui/common/UiLanguage.h"

namespace btd::testing {

// The fontconfig language of a UI language: "th", "zh-tw", "pt-br"; "en" for English.
std::string FontLanguage(const UiLanguage& language);
// The family fontconfig chooses for the family in that language, empty when it chooses none.
QString FontFamilyFor(const QString& family, const std::string& fontLanguage);
// The application's font as a locale of the language gives it.
QFont LanguageFont(const UiLanguage& language);

}  // namespace btd::testing
