#pragma once
// The string tables of every UI language and the loader through which each caption, label, message
// and progress text is read in the current UI language.
#include <cstdint>
#include <map>
#include <string>

#include "base/WideString.h"
#include "ui/common/StringTable.h"

class QString;

namespace btd {

inline constexpr uint16_t kLangEnglishUs = 1033;

// Holds one table per LANGID and the desired (UI) language. English (United States) is the neutral
// language: a block of ids that the desired language lacks is looked up there.
class UiResourceManager {
 public:
  static UiResourceManager& Get();

  // Loads every "<LANGID>.txt" of the folder, replacing the tables held so far; returns the number of
  // tables read. Unusable lines are counted into badLines when given.
  int LoadFolder(const std::u16string& folder, int* badLines = nullptr);
  void SetTable(uint16_t langId, StringTable table);
  void Clear();
  bool HasTable(uint16_t langId) const { return tables_.count(langId) != 0; }

  // Also the language of the system's error texts in messages.
  void SetDesiredLanguage(uint16_t langId);
  uint16_t GetDesiredLanguage() const { return desired_; }

  // The text of the id in the language: from that language's block of the id, or, when the language
  // has no such block, from English's. False when neither has the block; a block without the entry
  // gives true and an empty text.
  bool LoadString(unsigned id, uint16_t langId, std::u16string* text) const;

 private:
  std::map<uint16_t, StringTable> tables_;
  uint16_t desired_ = kLangEnglishUs;
};

// The text of a string-table id in the UI language, English when the UI language's text is empty,
// cut at its first line feed; empty when no table has it.
void LoadUiString(unsigned id, std::u16string& out);
void LoadUiString(unsigned id, WideString& out);
std::u16string LoadUiString(unsigned id);
// The same as a QString, for widgets.
QString UiText(unsigned id);

}  // namespace btd
