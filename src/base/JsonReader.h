#pragma once
// Recursive-descent reader of JSON text into a JsonValue tree. It never throws: every problem becomes
// an error record {line, column, code} and parsing goes on as far as it can. Unquoted and single-quoted
// member names and // and /* */ comments are accepted.
#include <cstddef>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "base/JsonValue.h"

namespace btd {

enum JsonErrorCode {
  kJsonErrUnicodeEscape = 0,
  kJsonErrPastEnd = 1,
  kJsonErrArrayBracket = 2,
  kJsonErrUnquotedName = 3,
  kJsonErrColon = 4,
  kJsonErrObjectBrace = 5,
  kJsonErrNoValue = 6,
  kJsonErrLiteral = 7,
  kJsonErrDuplicate = 8,
  kJsonErrTooDeep = 9,
};

struct JsonError {
  int line;
  int column;
  int code;
};

class JsonReader {
 public:
  // Containers nested deeper than this end the parse with kJsonErrTooDeep (replies are outside input).
  static constexpr int kDefaultMaxDepth = 512;

  JsonReader() = default;

  // Parses one value; the caller owns the root, which is never NULL (Invalid when nothing was found).
  std::unique_ptr<JsonValue> ParseWide(const char16_t* buffer, size_t length);
  std::unique_ptr<JsonValue> ParseNarrow(const char* buffer, size_t length);  // code page 1252
  std::unique_ptr<JsonValue> ParseNarrowText(const char* text);
  // Streams: UTF-16LE code units, or code page 1252 bytes.
  std::unique_ptr<JsonValue> ParseWideStream(std::istream& in);
  std::unique_ptr<JsonValue> ParseNarrowStream(std::istream& in);

  int GetErrorCount() const { return static_cast<int>(errors_.size()); }
  const std::vector<JsonError>& GetErrors() const { return errors_; }
  // Each error as "<message> on line <l>, column <c>.", joined by line feeds.
  std::u16string GetErrorText() const;
  static const char16_t* GetErrorMessage(int code);

  bool allowUnquotedNames = true;
  bool refuseVerticalTab = false;
  int maxDepth = kDefaultMaxDepth;

 private:
  struct Input {
    int column = 0;
    int line = 0;
    bool atEnd = false;
    size_t size = 0;
    const char16_t* start = nullptr;
    size_t cursor = 0;
  };

  std::unique_ptr<JsonValue> Parse(const char16_t* buffer, size_t length);
  char16_t ReadChar();
  void StepBack(size_t n);
  bool AtEndOfInput() const;
  void NextChar(bool skipWhite, bool decodeEscapes, bool skipComments, bool reexamine);
  void NextSignificant() { NextChar(true, true, true, false); }
  void ReadEscape();
  int ReadHex4();
  int PeekValueType();
  std::unique_ptr<JsonValue> ParseValue(int depth);
  std::unique_ptr<JsonValue> ParseString();
  std::unique_ptr<JsonValue> ParseNumber();
  std::unique_ptr<JsonValue> ParseLiteral();
  std::unique_ptr<JsonValue> ParseArray(int depth);
  std::unique_ptr<JsonValue> ParseObject(int depth);
  std::u16string ParseName();
  void AddError(int code);

  Input in_;
  bool started_ = false;
  char16_t raw_ = 0;
  char16_t cur_ = 0;
  bool escaped_ = false;
  bool aborted_ = false;
  std::vector<JsonError> errors_;
};

bool IsJsonSpace(char16_t c);
bool IsJsonLineBreak(char16_t c);
bool IsJsonNumberChar(char16_t c);
// 0-9, a-f, A-F; -1 for anything else.
int HexDigitValue(char16_t c);

}  // namespace btd
