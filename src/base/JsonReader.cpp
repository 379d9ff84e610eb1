/*
 * Turns JSON text into a JsonValue tree by recursive descent with one character of lookahead.
 * ReadChar takes units from the input, NextChar filters them into cur_, and the parse functions
 * decide on cur_ alone. Each parse function starts with cur_ on the first character of its piece
 * and, on success, leaves it on the next significant character after that piece, which is how a
 * container finds its comma or closing bracket. Problems go to errors_, while aborted_ stops the
 * whole descent.
 */
#include "base/JsonReader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

namespace btd {

namespace {

// What the first character of a value promises. A number is one kind here, as only its full text
// settles whether it is stored as an integer or a double.
enum ValueKind { kKindNone, kKindString, kKindArray, kKindObject, kKindNumber, kKindLiteral };

void AppendNumber(std::u16string& out, int v) {
  char buf[16];
  // An int takes at most 11 characters, sign included, so the buffer is large enough and the
  // result needs no check.
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  for (const char* p = buf; p != res.ptr; ++p) {
    out.push_back(static_cast<char16_t>(*p));
  }
}

// Like the C run time's string to 64-bit integer: optional sign, then digits; clamps on overflow.
int64_t TextToInt64(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t value = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    unsigned digit = static_cast<unsigned>(text[i] - '0');
    // Tests before multiplying, so value never wraps. For 18446744073709551616 the last digit is 6
    // and the limit (UINT64_MAX - 6) / 10 is 1844674407370955160, one less than value, so it
    // counts as overflow.
    if (value > (UINT64_MAX - digit) / 10) {
      overflow = true;
      break;
    }
    value = value * 10 + digit;
  }
  if (negative) {
    if (overflow || value > static_cast<uint64_t>(INT64_MAX) + 1) {
      return INT64_MIN;
    }
    // The subtraction is done unsigned because the magnitude 2^63 has no positive int64_t; it
    // wraps to the bit pattern of INT64_MIN.
    return static_cast<int64_t>(0 - value);
  }
  if (overflow || value > static_cast<uint64_t>(INT64_MAX)) {
    return INT64_MAX;
  }
  return static_cast<int64_t>(value);
}

// Like the C run time's string to double in the C locale: the longest prefix that reads as a number.
double TextToDouble(const std::string& text) {
  double value = 0.0;
  const char* first = text.data();
  const char* last = first + text.size();
  auto res = std::from_chars(first, last, value, std::chars_format::general);
  // from_chars leaves value unset here and does not tell too large from too small, so the exponent
  // sign decides: 1e999 becomes infinity, 1e-999 becomes 0. The search ends at res.ptr, so
  // characters after the number play no part.
  if (res.ec == std::errc::result_out_of_range) {
    bool negative = text[0] == '-';
    bool tiny = false;
    for (const char* p = first; p + 1 < res.ptr; ++p) {
      if ((*p == 'e' || *p == 'E') && p[1] == '-') {
        tiny = true;
      }
    }
    double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
  }
  if (res.ec != std::errc()) {
    return 0.0;
  }
  return value;
}

// White space as the C run time's iswspace sees it, for unquoted member names.
bool IsNameSpace(char16_t c) { return IsJsonSpace(c) || IsJsonLineBreak(c) || c == 0x85; }

}  // namespace

bool IsJsonSpace(char16_t c) {
  switch (c) {
    case 0x0009:
    case 0x000B:
    case 0x000C:
    case 0x0020:
    case 0x00A0:
    case 0x1680:
    case 0x180E:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

bool IsJsonLineBreak(char16_t c) { return c == 0x000A || c == 0x000D || c == 0x2028 || c == 0x2029; }

bool IsJsonNumberChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
}

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') {
    return c - u'0';
  }
  if (c >= u'a' && c <= u'f') {
    return c - u'a' + 10;
  }
  if (c >= u'A' && c <= u'F') {
    return c - u'A' + 10;
  }
  return -1;
}

const char16_t* JsonReader::GetErrorMessage(int code) {
  // The order follows the values of JsonErrorCode, which index this table; a new code needs its
  // text at the same place.
  static const char16_t* const kMessages[] = {
      u"Invalid Unicode escape sequence",
      u"Tried to read past End of File",
      u"Error reading Array, ] expected",
      u"Unquoted object names not allowed",
      u"Error reading Object, : expected after name",
      u"Error reading Object, } expected",
      u"Could not find a valid Object value",
      u"Invalid unquoted string, or misspelled literal",
      u"Duplicate value name in Object",
      u"Values nested too deeply",
  };
  if (code < 0 || code >= static_cast<int>(std::size(kMessages))) {
    return u"Unknown error";
  }
  return kMessages[code];
}

std::u16string JsonReader::GetErrorText() const {
  std::u16string out;
  for (size_t i = 0; i < errors_.size(); ++i) {
    if (i > 0) {
      out.push_back(u'\n');
    }
    out += GetErrorMessage(errors_[i].code);
    out += u" on line ";
    AppendNumber(out, errors_[i].line);
    out += u", column ";
    AppendNumber(out, errors_[i].column);
    out.push_back(u'.');
  }
  return out;
}

// The position is that of the latest read, so an error usually points at the character that
// stopped the parser and not at the start of the value.
void JsonReader::AddError(int code) { errors_.push_back(JsonError{in_.line, in_.column, code}); }

std::unique_ptr<JsonValue> JsonReader::ParseWide(const char16_t* buffer, size_t length) {
  if (buffer == nullptr) {
    length = 0;
    buffer = u"";
  }
  return Parse(buffer, length);
}

std::unique_ptr<JsonValue> JsonReader::ParseNarrow(const char* buffer, size_t length) {
  // The reader only points into this local string. That is enough, because the tree holds its own
  // copies of names and text by the time Parse returns.
  std::u16string wide = buffer != nullptr ? JsonWidenNarrow(buffer, length) : std::u16string();
  return Parse(wide.data(), wide.size());
}

std::unique_ptr<JsonValue> JsonReader::ParseNarrowText(const char* text) {
  return ParseNarrow(text, text != nullptr ? std::strlen(text) : 0);
}

std::unique_ptr<JsonValue> JsonReader::ParseWideStream(std::istream& in) {
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::u16string wide;
  wide.reserve(bytes.size() / 2);
  // Two bytes make one unit, low byte first; an odd last byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    wide.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return Parse(wide.data(), wide.size());
}

std::unique_ptr<JsonValue> JsonReader::ParseNarrowStream(std::istream& in) {
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseNarrow(bytes.data(), bytes.size());
}

std::unique_ptr<JsonValue> JsonReader::Parse(const char16_t* buffer, size_t length) {
  in_ = Input();
  in_.start = buffer;
  in_.size = length;
  started_ = false;
  raw_ = 0;
  cur_ = 0;
  escaped_ = false;
  aborted_ = false;
  // Loads the first significant character, which ParseValue expects to find in cur_. errors_ is
  // not reset above, so a reader used again still holds the records of its earlier parses.
  NextSignificant();
  return ParseValue(0);
}

// The first read is at line 1, column 0; the read after a line feed starts the next line at column 1.
// Just past the last character the read yields 0; the read after that sets the end flag, and every
// read beyond records an error.
char16_t JsonReader::ReadChar() {
  if (in_.cursor > in_.size) {
    if (!in_.atEnd) {
      in_.atEnd = true;
    } else {
      AddError(kJsonErrPastEnd);
    }
    return 0;
  }
  if (!started_) {
    started_ = true;
    in_.line = 1;
    in_.column = 0;
  } else if (in_.cursor > 0 && in_.cursor <= in_.size && in_.start[in_.cursor - 1] == u'\n') {
    ++in_.line;
    in_.column = 1;
  } else {
    ++in_.column;
  }
  // Reading the end moves the cursor too, to size + 1. AtEndOfInput tests for that, and so tells
  // the real end from a 0 character inside the text.
  char16_t c = in_.cursor < in_.size ? in_.start[in_.cursor] : 0;
  ++in_.cursor;
  return c;
}

void JsonReader::StepBack(size_t n) {
  in_.atEnd = false;
  in_.cursor = n > in_.cursor ? 0 : in_.cursor - n;
  // Stepping back over the first character of a line also takes back the line count. The next
  // ReadChar sees the line feed before that character and counts the line again.
  if (in_.column == static_cast<int>(n)) {
    --in_.line;
    in_.column = 1;
  } else {
    in_.column -= static_cast<int>(n);
  }
}

bool JsonReader::AtEndOfInput() const { return in_.cursor > in_.size; }

// Puts the next character that matters into cur_. With reexamine the first one comes from raw_
// instead of the input, so a character read under plain rules can be judged again under the
// skipping rules. A 0 always ends the call, whether it is the end or a character of the text.
void JsonReader::NextChar(bool skipWhite, bool decodeEscapes, bool skipComments, bool reexamine) {
  escaped_ = false;
  bool useRaw = reexamine;
  for (;;) {
    char16_t c = useRaw ? raw_ : (raw_ = ReadChar());
    useRaw = false;
    if (c == 0) {
      cur_ = 0;
      return;
    }
    if (skipWhite && (IsJsonSpace(c) || IsJsonLineBreak(c))) {
      continue;
    }
    if (skipComments && c == u'/') {
      char16_t d = ReadChar();
      if (d == u'/') {
        do {
          c = ReadChar();
        } while (c != 0 && !IsJsonLineBreak(c));
        while (c != 0 && IsJsonLineBreak(c)) {
          c = ReadChar();
        }
        // The character after the line breaks is already read, so it goes round the loop again; it
        // may be white space or open another comment.
        raw_ = c;
        useRaw = true;
        continue;
      }
      if (d == u'*') {
        char16_t prev = u'*';  // so that "/*/" is a whole comment
        for (;;) {
          c = ReadChar();
          if (c == 0 || (c == u'/' && prev == u'*')) {
            break;
          }
          prev = c;
        }
        if (c == 0) {
          raw_ = 0;
          cur_ = 0;
          return;
        }
        continue;
      }
      // A lone slash is an ordinary character, so the one read to check for a comment goes back.
      StepBack(1);
      raw_ = c;
      cur_ = c;
      return;
    }
    if (decodeEscapes && c == u'\\') {
      ReadEscape();
      return;
    }
    cur_ = c;
    return;
  }
}

void JsonReader::ReadEscape() {
  char16_t e = ReadChar();
  char16_t value;
  switch (e) {
    case u'"':
    case u'/':
    case u'\\':
      value = e;
      break;
    case u'b':
      value = 0x08;
      break;
    case u'f':
      value = 0x0C;
      break;
    case u'n':
      value = 0x0A;
      break;
    case u'r':
      value = 0x0D;
      break;
    case u't':
      value = 0x09;
      break;
    case u'v':
      if (refuseVerticalTab) {
        StepBack(1);
        raw_ = cur_ = u'\\';
        return;
      }
      value = 0x0B;
      break;
    case u'u': {
      int v = ReadHex4();
      if (v < 0) {
        // The backslash stays an ordinary character; reading resumes at the u.
        AddError(kJsonErrUnicodeEscape);
        StepBack(static_cast<size_t>(1 - v));
        raw_ = cur_ = u'\\';
        return;
      }
      value = static_cast<char16_t>(v);
      break;
    }
    default:
      // An unknown escape is kept as written: \q gives a backslash, and the q is read next.
      StepBack(1);
      raw_ = cur_ = u'\\';
      return;
  }
  raw_ = cur_ = value;
  escaped_ = true;
}

// The value of four hex digits, or minus the number of characters read when they are not all there.
int JsonReader::ReadHex4() {
  int value = 0;
  for (int i = 1; i <= 4; ++i) {
    int digit = HexDigitValue(ReadChar());
    if (digit < 0) {
      return -i;
    }
    value = value * 16 + digit;
  }
  return value;
}

int JsonReader::PeekValueType() {
  if (!escaped_) {
    switch (cur_) {
      case u'"':
        return kKindString;
      case u'[':
        return kKindArray;
      case u'{':
        return kKindObject;
      case u't':
      case u'f':
      case u'n':
        return kKindLiteral;
      default:
        if (cur_ == u'-' || (cur_ >= u'0' && cur_ <= u'9')) {
          return kKindNumber;
        }
        break;
    }
  }
  AddError(kJsonErrNoValue);
  return kKindNone;
}

std::unique_ptr<JsonValue> JsonReader::ParseValue(int depth) {
  if (aborted_) {
    return std::make_unique<JsonValue>();
  }
  switch (PeekValueType()) {
    case kKindString:
      return ParseString();
    case kKindNumber:
      return ParseNumber();
    case kKindLiteral:
      return ParseLiteral();
    case kKindArray:
    case kKindObject:
      // The root is at depth 0, so with maxDepth 2 the text [[1]] parses, while the innermost
      // bracket of [[[1]]] is refused.
      if (depth >= maxDepth) {
        AddError(kJsonErrTooDeep);
        // Each enclosing container checks this flag and returns at once with what it has, without
        // adding errors of its own.
        aborted_ = true;
        return std::make_unique<JsonValue>();
      }
      return cur_ == u'[' ? ParseArray(depth + 1) : ParseObject(depth + 1);
    default:
      return std::make_unique<JsonValue>();
  }
}

std::unique_ptr<JsonValue> JsonReader::ParseString() {
  std::u16string text;
  for (;;) {
    NextChar(false, true, false, false);
    if (!escaped_ && cur_ == u'"') {
      NextSignificant();
      break;
    }
    if (!escaped_ && cur_ == 0) {
      break;  // unterminated: the enclosing container reports it
    }
    text.push_back(cur_);
  }
  auto v = std::make_unique<JsonValue>();
  v->SetString(text);
  return v;
}

std::unique_ptr<JsonValue> JsonReader::ParseNumber() {
  std::string text(1, static_cast<char>(cur_));
  for (;;) {
    NextChar(false, false, false, false);
    if (!IsJsonNumberChar(cur_)) {
      break;
    }
    text.push_back(static_cast<char>(cur_));
  }
  // The character that ended the number is looked at again, so white space or a comment after it
  // is skipped. Reading a fresh one would lose the comma in 1,2.
  NextChar(true, true, true, true);
  auto v = std::make_unique<JsonValue>();
  // The form decides the type: 100 becomes an integer, while 1e2 and 100.0 become doubles. The
  // loop above takes number characters in any order, and the converters use the longest prefix
  // they can read, so 1-2 gives 1.
  if (text.find_first_of(".eE") == std::string::npos) {
    v->SetInt64(TextToInt64(text));
  } else {
    v->SetDouble(TextToDouble(text));
  }
  return v;
}

std::unique_ptr<JsonValue> JsonReader::ParseLiteral() {
  const char16_t* word = cur_ == u't' ? u"true" : cur_ == u'f' ? u"false" : u"null";
  int literal = cur_ == u't' ? kJsonTrue : cur_ == u'f' ? kJsonFalse : kJsonNull;
  for (const char16_t* p = word + 1; *p != 0; ++p) {
    NextChar(false, false, false, false);
    if (cur_ != *p) {
      AddError(kJsonErrLiteral);
      // The character that broke the word may be the comma or bracket the container waits for. In
      // [tru,1] the comma is kept, the bad item is dropped and 1 is still read.
      NextChar(true, true, true, true);
      return std::make_unique<JsonValue>();
    }
  }
  NextSignificant();
  auto v = std::make_unique<JsonValue>();
  v->SetLiteral(literal);
  return v;
}

std::unique_ptr<JsonValue> JsonReader::ParseArray(int depth) {
  auto array = std::make_unique<JsonValue>();
  array->SetArray();
  NextSignificant();
  if (!escaped_ && cur_ == u']') {
    NextSignificant();
    return array;
  }
  for (;;) {
    // Tells text that stops inside the array from an item that is merely wrong.
    if (cur_ == 0 && AtEndOfInput()) {
      AddError(kJsonErrPastEnd);
      return array;
    }
    std::unique_ptr<JsonValue> item = ParseValue(depth);
    if (aborted_) {
      return array;
    }
    // Invalid items are reported and left out, so [1,] yields an array with one item. The
    // unique_ptr still owns a dropped item and frees it.
    if (item->GetType() == kJsonInvalid) {
      AddError(kJsonErrNoValue);
    } else if (array->Append(item.get())) {
      item.release();  // the array owns it now
    }
    if (!escaped_ && cur_ == u',') {
      NextSignificant();
      continue;
    }
    if (!escaped_ && cur_ == u']') {
      NextSignificant();
      return array;
    }
    AddError(kJsonErrArrayBracket);
    return array;
  }
}

std::u16string JsonReader::ParseName() {
  std::u16string name;
  if (!escaped_ && (cur_ == u'"' || cur_ == u'\'')) {
    // The name ends at the same kind of quote that opened it, so "it's" and 'say "x"' both work.
    char16_t quote = cur_;
    for (;;) {
      NextChar(false, true, false, false);
      if (!escaped_ && (cur_ == quote || cur_ == 0)) {
        break;
      }
      name.push_back(cur_);
    }
    if (cur_ == quote) {
      NextSignificant();
    }
    return name;
  }
  // The error does not stop the parse; the name is still read. Quoted names, single quotes
  // included, never get here.
  if (!allowUnquotedNames) {
    AddError(kJsonErrUnquotedName);
  }
  // Escapes and comments have no meaning here, so their characters become part of the name.
  while (cur_ != 0 && cur_ != u':' && !IsNameSpace(cur_)) {
    name.push_back(cur_);
    NextChar(false, false, false, false);
  }
  if (IsNameSpace(cur_)) {
    NextChar(true, true, true, true);
  }
  return name;
}

std::unique_ptr<JsonValue> JsonReader::ParseObject(int depth) {
  auto object = std::make_unique<JsonValue>();
  object->SetObject();
  NextSignificant();
  if (!escaped_ && cur_ == u'}') {
    NextSignificant();
    return object;
  }
  for (;;) {
    std::u16string name = ParseName();
    if (escaped_ || cur_ != u':') {
      AddError(kJsonErrColon);
      return object;
    }
    NextSignificant();
    std::unique_ptr<JsonValue> member = ParseValue(depth);
    if (aborted_) {
      return object;
    }
    // Unlike an array, an object keeps an Invalid member under its name. For a duplicate name the
    // first value stays, and the new one is freed with its unique_ptr.
    if (object->InsertPair(name, member.get())) {
      member.release();  // the object owns it now
    } else {
      AddError(kJsonErrDuplicate);
    }
    if (!escaped_ && cur_ == u',') {
      NextSignificant();
      continue;
    }
    if (!escaped_ && cur_ == u'}') {
      NextSignificant();
      return object;
    }
    AddError(kJsonErrObjectBrace);
    return object;
  }
}

}  // namespace btd
