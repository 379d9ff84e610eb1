#pragma once
// The in-memory form of the registry hive and its `.reg` text form (internal to the platform layer).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace btd {

struct RegValue {
  std::u16string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct RegNode {
  std::u16string name;
  std::vector<RegValue> values;                    // in order of creation
  std::vector<std::unique_ptr<RegNode>> children;  // kept in name order
  bool isVolatile = false;                         // lives in this process only
  bool synthetic = false;  // made up by the platform (the time-zone list and its parents), never saved
  bool readOnly = false;   // refuses changes to itself and below

  RegNode() = default;
  ~RegNode();
  RegNode(RegNode&&) = default;
  RegNode& operator=(RegNode&&) = default;

  RegNode* FindChild(std::u16string_view childName) const;
  // Inserts at the name-order position; the caller has checked that no child of that name exists.
  RegNode* AddChild(std::u16string childName);
  bool RemoveChild(const RegNode* child);
  RegValue* FindValue(std::u16string_view valueName);
  void RemoveValue(std::u16string_view valueName);
};

// Name order as the registry enumerates keys: each UTF-16 unit upper-cased.
int RegNameCompare(std::u16string_view a, std::u16string_view b);

// The two hive roots the file holds.
enum RegRootIndex { kRegRootCurrentUser = 0, kRegRootLocalMachine = 1, kRegRootCount = 2 };
const char16_t* RegRootName(int root);

struct RegTree {
  RegNode roots[kRegRootCount];
};

// Parses "Windows Registry Editor Version 5.00" text (UTF-8, UTF-8 with BOM or UTF-16LE with BOM) into the
// tree. Lines it cannot read are skipped and counted in *skippedLines; so are lines whose bytes are not
// UTF-8, which are read with U+FFFD in place of those bytes.
void ParseRegText(std::string_view bytes, RegTree& tree, int* skippedLines);
// Writes the persistent part of the tree (no volatile or synthetic keys) as UTF-8 `.reg` text.
std::string WriteRegText(const RegTree& tree);

}  // namespace btd
