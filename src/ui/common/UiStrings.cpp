/*
 * Keeps one string table per language in a single manager and turns an id into text through two
 * fallbacks. LoadString goes to English when the language lacks the id's whole block, and
 * LoadUiString asks English once more when the text found is empty. The other LoadUiString
 * overloads and UiText all pass through the one that fills a std::u16string, so they share that
 * fallback and the cut at the line feed.
 */
#include "ui/common/UiStrings.h"

#include <QDir>
#include <QString>

#include "platform/FolderWrite.h"
#include "ui/common/QtText.h"
#include "ui/common/UiLanguage.h"

namespace btd {

UiResourceManager& UiResourceManager::Get() {
  static UiResourceManager manager;
  return manager;
}

int UiResourceManager::LoadFolder(const std::u16string& folder, int* badLines) {
  tables_.clear();
  int bad = 0;
  QDir dir(Qs(folder));
  const QStringList names = dir.entryList(QStringList() << QStringLiteral("*.txt"), QDir::Files, QDir::Name);
  for (const QString& name : names) {
    bool ok = false;
    // Dropping the four characters of ".txt" leaves the number: "1033.txt" gives 1033, while
    // "notes.txt" fails to parse and is skipped. The map's key has 16 bits, hence the upper limit.
    unsigned langId = name.chopped(4).toUInt(&ok, 10);
    if (!ok || langId == 0 || langId > 0xFFFF) {
      continue;
    }
    StringTable table;
    int fileBad = 0;
    if (table.LoadFile(U16(dir.filePath(name)), &fileBad)) {
      bad += fileBad;
      tables_[static_cast<uint16_t>(langId)] = std::move(table);
    }
  }
  if (badLines) {
    *badLines = bad;
  }
  return static_cast<int>(tables_.size());
}

void UiResourceManager::SetTable(uint16_t langId, StringTable table) { tables_[langId] = std::move(table); }

void UiResourceManager::Clear() { tables_.clear(); }

void UiResourceManager::SetDesiredLanguage(uint16_t langId) {
  desired_ = langId;
  SetSystemErrorLocale(SystemLocaleOf(langId));
}

bool UiResourceManager::LoadString(unsigned id, uint16_t langId, std::u16string* text) const {
  text->clear();
  for (uint16_t lang : {langId, kLangEnglishUs}) {
    auto it = tables_.find(lang);
    if (it != tables_.end() && it->second.HasBlock(id)) {
      it->second.Find(id, text);  // a hole in the block reads as an empty text
      return true;
    }
  }
  return false;
}

namespace {
void CutAtLineFeed(std::u16string& text) {
  size_t lf = text.find(u'\n');
  if (lf != std::u16string::npos) {
    text.resize(lf);
  }
}
}  // namespace

void LoadUiString(unsigned id, std::u16string& out) {
  out.clear();
  const UiResourceManager& manager = UiResourceManager::Get();
  std::u16string text;
  if (!manager.LoadString(id, manager.GetDesiredLanguage(), &text)) {
    return;
  }
  if (text.empty()) {
    // The language's block is there without this entry: ask for English itself.
    manager.LoadString(id, kLangEnglishUs, &text);
  }
  // The cut comes after the English fallback, so a text that starts with a line feed ends up empty
  // without another lookup. "Open\nOpen a file" becomes "Open".
  CutAtLineFeed(text);
  out = std::move(text);
}

void LoadUiString(unsigned id, WideString& out) {
  std::u16string text;
  LoadUiString(id, text);
  out = WideString(std::u16string_view(text));
}

std::u16string LoadUiString(unsigned id) {
  std::u16string text;
  LoadUiString(id, text);
  return text;
}

QString UiText(unsigned id) { return Qs(LoadUiString(id)); }

}  // namespace btd
