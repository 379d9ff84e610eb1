/*
 * Keeps at most one Qt translator of its own installed and swaps it when the UI language changes.
 * The LANGID is looked up in the UI language table to get the file name, and SwitchUiLanguage
 * changes the string tables first and Qt's texts second.
 */
#include "ui/common/QtTranslations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "ui/common/UiLanguage.h"
#include "ui/common/UiStrings.h"

namespace btd {

namespace {

std::unique_ptr<QTranslator>& Installed() {
  static std::unique_ptr<QTranslator> translator;
  return translator;
}

}  // namespace

QString QtTranslationName(uint16_t langId) {
  for (const UiLanguage& l : UiLanguages()) {
    if (l.langId == langId) {
      return QString::fromLatin1(l.qtName);
    }
  }
  return QString();
}

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool InstallQtTranslations(uint16_t langId) {
  std::unique_ptr<QTranslator>& installed = Installed();
  // The old translator goes before the name is checked, so a language without a Qt file falls back
  // to Qt's built-in texts.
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
  // The static pointer takes over only after load and install have both succeeded, as Qt does not
  // own an installed translator.
  installed = std::move(translator);
  return true;
}

void SwitchUiLanguage(uint16_t langId) {
  UiResourceManager::Get().SetDesiredLanguage(langId);
  InstallQtTranslations(langId);
}

}  // namespace btd
