#include "ui/common/QtTranslations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "ui/common/UiStrings.h"

namespace btd {

namespace {

struct TranslationName {
  uint16_t langId;
  const char* name;
};

// Qt names its files by language and, where it has more than one variant, territory.
constexpr TranslationName kNames[] = {
    {1028, "zh_TW"}, {1029, "cs"}, {1031, "de"},    {1036, "fr"}, {1040, "it"}, {1041, "ja"},    {1042, "ko"},
    {1043, "nl"},    {1045, "pl"}, {1046, "pt_BR"}, {1049, "ru"}, {1054, "th"}, {2052, "zh_CN"}, {3082, "es"},
};

std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

QString QtTranslationName(uint16_t langId) {
  for (const TranslationName& n : kNames) {
    if (n.langId == langId) {
      return QString::fromLatin1(n.name);
    }
  }
  return QString();
}

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool InstallQtTranslations(uint16_t langId) {
  std::unique_ptr<QTranslator>& installed = Installed();
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  const QString name = QtTranslationName(langId);
  if (name.isEmpty()) {
    return false;
  }
  auto translator = std::make_unique<QTranslator>();
  const QString file = QStringLiteral("qtbase_") + name;
  if (!translator->load(file, QtTranslationsFolder()) || !QCoreApplication::installTranslator(translator.get())) {
    return false;
  }
  installed = std::move(translator);
  return true;
}

void SwitchUiLanguage(uint16_t langId) {
  UiResourceManager::Get().SetDesiredLanguage(langId);
  InstallQtTranslations(langId);
}

}  // namespace btd
