#pragma once
// Owns one Expat parser and turns its callbacks into calls of the handler's virtual slots. Expat hands
// out UTF-8 here; the slots get UTF-16.
#include <expat.h>

#include <string>
#include <vector>

#include "base/ConvertUtf.h"
#include "base/SystemInfo.h"

namespace btd {

template <class Handler>
class hxXml_T {
 public:
  hxXml_T() = default;
  virtual ~hxXml_T() { FreeParserIfAny(); }
  hxXml_T(const hxXml_T&) = delete;
  hxXml_T& operator=(const hxXml_T&) = delete;

  // An empty or NULL encoding lets Expat detect it from the byte-order mark and declaration; a zero
  // separator means no namespace processing. Runs the handler's reset slot.
  bool CreateParser(const char* encoding, char namespaceSeparator) {
    FreeParserIfAny();
    const char* enc = (encoding && *encoding) ? encoding : nullptr;
    XML_Char separator[2] = {namespaceSeparator, 0};
    parser_ = XML_ParserCreate_MM(enc, nullptr, namespaceSeparator ? separator : nullptr);
    if (!parser_) {
      return false;
    }
    XML_SetUserData(parser_, static_cast<Handler*>(this));
    static_cast<Handler*>(this)->Reset();
    return true;
  }

  // length counts code units of bytesPerUnit bytes each; -1 takes a zero-terminated text.
  bool Parse(const void* text, int length, bool isFinal, int bytesPerUnit) {
    BTD_ASSERT(parser_ != nullptr);
    if (length < 0) {
      length = 0;
      const unsigned char* p = static_cast<const unsigned char*>(text);
      while (!AllZero(p + static_cast<size_t>(length) * bytesPerUnit, bytesPerUnit)) {
        ++length;
      }
    }
    return XML_Parse(parser_, static_cast<const char*>(text), length * bytesPerUnit, isFinal ? 1 : 0) == XML_STATUS_OK;
  }

  int GetErrorCode() const {
    BTD_ASSERT(parser_ != nullptr);
    return static_cast<int>(XML_GetErrorCode(parser_));
  }
  std::u16string GetErrorText(int code) const {
    BTD_ASSERT(parser_ != nullptr);
    const XML_LChar* s = XML_ErrorString(static_cast<XML_Error>(code));
    return s ? Utf8ToUtf16(s) : std::u16string();
  }
  int GetCurrentLine() const {
    BTD_ASSERT(parser_ != nullptr);
    return static_cast<int>(XML_GetCurrentLineNumber(parser_));
  }
  int GetCurrentColumn() const {
    BTD_ASSERT(parser_ != nullptr);
    return static_cast<int>(XML_GetCurrentColumnNumber(parser_));
  }
  void FreeParser() {
    BTD_ASSERT(parser_ != nullptr);
    FreeParserIfAny();
  }
  // A handler that met an error ends the parse at once.
  void StopParser() {
    BTD_ASSERT(parser_ != nullptr);
    XML_StopParser(parser_, XML_FALSE);
  }
  bool HasParser() const { return parser_ != nullptr; }

 protected:
  // Registers the three handlers the tree builder uses.
  void SetElementHandlers() {
    BTD_ASSERT(parser_ != nullptr);
    XML_SetStartElementHandler(parser_, &OnStart);
    XML_SetEndElementHandler(parser_, &OnEnd);
    XML_SetCharacterDataHandler(parser_, &OnText);
  }

 private:
  static bool AllZero(const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i) {
      if (p[i]) {
        return false;
      }
    }
    return true;
  }
  static void OnStart(void* user, const XML_Char* name, const XML_Char** atts) {
    std::u16string wname = Utf8ToUtf16(name);
    std::vector<std::u16string> texts;
    for (const XML_Char** a = atts; a && *a; ++a) {
      texts.push_back(Utf8ToUtf16(*a));
    }
    std::vector<const char16_t*> ptrs;
    for (const std::u16string& t : texts) {
      ptrs.push_back(t.c_str());
    }
    ptrs.push_back(nullptr);
    static_cast<Handler*>(user)->StartElement(wname.c_str(), ptrs.data());
  }
  static void OnEnd(void* user, const XML_Char* name) {
    std::u16string wname = Utf8ToUtf16(name);
    static_cast<Handler*>(user)->EndElement(wname.c_str());
  }
  static void OnText(void* user, const XML_Char* s, int len) {
    std::u16string text = Utf8ToUtf16(std::string_view(s, static_cast<size_t>(len)));
    static_cast<Handler*>(user)->CharacterData(text.c_str(), static_cast<int>(text.size()));
  }
  void FreeParserIfAny() {
    if (parser_) {
      XML_ParserFree(parser_);
      parser_ = nullptr;
    }
  }

  XML_Parser parser_ = nullptr;
};

}  // namespace btd
