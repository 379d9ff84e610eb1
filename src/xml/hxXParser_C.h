#pragma once
// Reads an XML file into a small tree in chunk memory, optionally checked against a table of allowed
// tags, attributes and parents, and keeps a log of what happened.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/BlockPool.h"
#include "base/StringPool.h"
#include "base/WideString.h"
#include "xml/hxXml_A.h"

namespace btd {

enum hxXNodeKind : uint16_t { kXmlElement = 2, kXmlAttribute = 3, kXmlText = 4 };

struct hxXElement;

struct hxXNode {
  uint16_t kind;
  uint16_t depth;
  uint16_t reserved1;
  uint16_t reserved2;
  hxXElement* parent;
  hxXNode* next;
};

struct hxXAttribute : hxXNode {
  const char16_t* name;
  const char16_t* value;
  hxXAttribute* Next() const { return static_cast<hxXAttribute*>(next); }
};

struct hxXText : hxXNode {
  const char16_t* text;
  hxXText* Next() const { return static_cast<hxXText*>(next); }
};

struct hxXElement : hxXNode {
  const char16_t* name;
  uint16_t attributeCount;
  uint16_t childCount;
  uint16_t textCount;
  uint16_t zero;
  hxXAttribute* firstAttribute;
  hxXAttribute* lastAttribute;
  hxXElement* firstChild;
  hxXElement* lastChild;
  hxXText* firstText;
  hxXText* lastText;
  hxXElement* Next() const { return static_cast<hxXElement*>(next); }
};

// One row of the allowed-tags table; the table ends with a row whose tag is NULL. Parents are separated
// by ':', attribute descriptions ("name:K[:value...]") by ';'.
struct hxXDtdRow {
  const char16_t* tag;
  int32_t parentCount;
  const char16_t* parents;
  int32_t attributeCount;
  const char16_t* attributes;
  uint8_t textAllowed;
};

class hxXValidator;

class hxXParser_C : public hxXml_A {
 public:
  // pool NULL: an own pool with a 4096-byte first chunk. table NULL: no validation.
  hxXParser_C(StringPool* pool, const hxXDtdRow* table);
  ~hxXParser_C() override;

  bool ParseFile(const char16_t* path);
  hxXElement* GetRoot() const { return root_; }
  const WideString& GetLog() const { return log_; }
  // Writes the tree as indented UTF-16LE text with a byte-order mark; false without a root.
  bool WriteFile(const char16_t* path) const;
  // Bytes used of the node chunks and the own pool; the bytes reserved go to total.
  size_t GetMemoryUse(size_t* total) const;
  bool IsValidating() const { return validating_; }
  bool TableFailed() const { return tableFailed_; }

  void StartElement(const char16_t* name, const char16_t** attributes) override;
  void EndElement(const char16_t* name) override;
  void CharacterData(const char16_t* text, int length) override;
  void Reset() override;

 private:
  void* TakeNode(size_t bytes);
  void Stop(std::u16string message);
  int Line() const { return HasParser() ? GetCurrentLine() : 0; }
  int Column() const { return HasParser() ? GetCurrentColumn() : 0; }

  std::unique_ptr<StringPool> ownPool_;  // without a pool from the caller
  bool stopped_ = false;
  bool validating_ = false;
  bool tableFailed_ = false;
  StringPool* pool_;                                 // ownPool_ or the caller's
  std::vector<std::unique_ptr<ChunkAlloc>> chunks_;  // the node chunks, newest last
  WideString log_;
  hxXElement* root_ = nullptr;
  hxXElement* current_ = nullptr;
  int32_t depth_ = 0;
  std::unique_ptr<hxXValidator> validator_;
};

}  // namespace btd
