#pragma once
// The UI texts of one language, by string-table id, read from a text file of lines "<id>\t<text>".
// Ids are grouped in blocks of 16 as in a Windows string table: a language can hold a block while
// lacking one of its entries, which then reads as an empty text.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace btd {

class StringTable {
 public:
  // Parses the file's text (UTF-8, an optional byte-order mark). Escapes in a text: \n \r \t \s (blank)
  // and \\. Blank lines and lines starting with '#' are skipped. Returns the number of lines that
  // could not be used (no id, an id out of range, a repeated id, a bad escape); those are skipped.
  int Parse(std::string_view fileText);
  // Reads and parses a file; false when it cannot be read.
  bool LoadFile(const std::u16string& path, int* badLines = nullptr);

  // The entry's text; false when the table has no entry of that id.
  bool Find(unsigned id, std::u16string* text) const;
  // True when the table holds any entry of the id's block of 16.
  bool HasBlock(unsigned id) const;
  size_t size() const { return texts_.size(); }
  void Clear() { texts_.clear(); }

 private:
  std::map<unsigned, std::u16string> texts_;
};

}  // namespace btd
