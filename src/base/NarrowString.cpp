/*
 * Edits one std::string in place for the void methods, while the const ones build a new string and
 * leave this one alone. Null text counts as empty text throughout. Reading at an index, searching,
 * cutting and splitting on a set of delimiters go to shared templates in twins; formatting and
 * number parsing go to other helpers. Text handed on as a plain pointer ends at its first zero
 * byte, although s_ itself can hold zeros taken in by a raw copy.
 */
#include "base/NarrowString.h"

#include <cstdarg>
#include <cstring>

#include "base/CStr.h"
#include "base/Format.h"
#include "base/StringTwins.h"

namespace btd {
namespace {

// Limit for SplitAny alone; Split has none.
constexpr int kNarrowMaxPieces = 4095;

// The cast gives the same answer whether plain char is signed or not: byte 0xE9 becomes -23 and
// passes the test.
bool IsBlank(char c) { return static_cast<signed char>(c) <= 32; }

}  // namespace

NarrowString NarrowString::NarrowStringFromWide(const char16_t* text) { return NarrowString(WideToNarrowStatic(text)); }

// With raw the text is not measured, so the caller must own count readable bytes from start, zeros
// included. Otherwise "abcdef" with start 4 and count 10 has len 6, count becomes 2 and the result
// is "ef".
NarrowString NarrowString::NarrowStringFromPart(const char* text, int start, int count, bool raw) {
  NarrowString r;
  if (!text || count <= 0 || start < 0) {
    return r;
  }
  if (raw) {
    r.s_.assign(text + start, static_cast<size_t>(count));
    return r;
  }
  int len = StrLength(text);
  if (start >= len) {
    return r;
  }
  if (start + count > len) {
    count = len - start;
  }
  r.s_.assign(text + start, static_cast<size_t>(count));
  return r;
}

char NarrowString::GetAt(int index) const { return twins::ClampedAt(s_, index); }

void NarrowString::AssignText(const char* text) {
  if (!text) {
    s_.clear();
  } else {
    s_.assign(text);
  }
}

// A zero is dropped, since it would end the text early for C readers while GetLength still counted
// what follows.
void NarrowString::AppendChar(char c) {
  if (c != 0) {
    s_.push_back(c);
  }
}

void NarrowString::AppendText(const char* text) {
  if (text) {
    s_.append(text);
  }
}

NarrowString NarrowString::ConcatText(const char* text) const {
  NarrowString r(*this);
  r.AppendText(text);
  return r;
}

NarrowString NarrowString::Concat(const NarrowString& other) const {
  NarrowString r(*this);
  r.Append(other);
  return r;
}

int NarrowString::Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The old text is replaced only after formatting is done, so an argument may point into this
  // string's own buffer.
  s_ = FormatNarrowV(fmt, ap);
  va_end(ap);
  return GetLength();
}

int NarrowString::AppendFormat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  AppendFormatV(s_, fmt, ap);
  va_end(ap);
  return GetLength();
}

int NarrowString::Find(const char* text, int start) const { return twins::FindFrom(s_, text, start); }

int NarrowString::FindChar(char c, int start) const {
  char t[2] = {c, 0};
  return Find(t, start);
}

int NarrowString::FindString(const NarrowString& other, int start) const { return Find(other.GetBuffer(), start); }

NarrowString NarrowString::Mid(int start, int count) const { return NarrowString(twins::Mid(s_, start, count)); }

void NarrowString::Trim() {
  // Either order gives the same text; cutting the end first leaves fewer characters for the erase
  // to move.
  TrimRight();
  TrimLeft();
}

void NarrowString::TrimLeft() {
  size_t i = 0;
  while (i < s_.size() && IsBlank(s_[i])) {
    ++i;
  }
  s_.erase(0, i);
}

void NarrowString::TrimRight() {
  while (!s_.empty() && IsBlank(s_.back())) {
    s_.pop_back();
  }
}

// Only ASCII capitals change; Latin-1 capitals above 0x7F stay as they are.
void NarrowString::MakeLower() {
  for (char& c : s_) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
  }
}

// Digits, punctuation and bytes above 0x7F go in both modes. "Route 66 A" becomes "RouteA" with
// lettersOnly, and "Route  A" with both spaces without it.
void NarrowString::KeepLetters(bool lettersOnly) {
  std::string out;
  for (char c : s_) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter || (!lettersOnly && (c == ' ' || c == '\t'))) {
      out.push_back(c);
    }
  }
  s_.swap(out);
}

// A run of separators counts as one and leading ones are skipped, but a trailing one leaves an
// empty last piece: ",a,,b," gives "a", "b" and "", so 3. When 0 is returned, out keeps its old
// contents, so go by the count.
int NarrowString::Split(std::vector<NarrowString>& out, char separator) const {
  if (s_.empty() || separator == 0) {
    return 0;
  }
  size_t i = 0, n = s_.size();
  while (i < n && s_[i] == separator) {
    ++i;
  }
  if (i == n) {
    return 0;
  }
  // This destroys the elements of out, so the string being split must not be one of them.
  out.clear();
  while (true) {
    size_t p = s_.find(separator, i);
    if (p == std::string::npos) {
      out.emplace_back(std::string_view(s_).substr(i));
      break;
    }
    out.emplace_back(std::string_view(s_).substr(i, p - i));
    i = p;
    while (i < n && s_[i] == separator) {
      ++i;
    }
  }
  return static_cast<int>(out.size());
}

int NarrowString::SplitAny(std::vector<NarrowString>& out, const char* delimiters) const {
  if (s_.empty() || !delimiters || !*delimiters) {
    return 0;
  }
  // strchr also matches the terminator, so without the zero test a zero byte in the text would
  // count as a delimiter.
  auto isDelim = [delimiters](char c) { return c != 0 && std::strchr(delimiters, c) != nullptr; };
  return twins::SplitAny(s_, out, isDelim, kNarrowMaxPieces);
}

int NarrowString::ToInt() const { return s_.empty() ? 0 : SafeAtoi(s_.c_str()); }

bool NarrowString::IsNumber() const {
  if (s_.empty()) {
    return false;
  }
  char c = s_[0];
  if (!((c >= '0' && c <= '9') || c == '+' || c == '-')) {
    return false;
  }
  for (size_t i = 1; i < s_.size(); ++i) {
    if (s_[i] < '0' || s_[i] > '9') {
      return false;
    }
  }
  return true;
}

// Strict byte order, so equal texts give false, "b" is above "B" and "9" is above "10".
bool NarrowString::IsGreater(const NarrowString& other) const {
  if (s_.empty()) {
    return false;
  }
  if (other.s_.empty()) {
    return true;
  }
  return std::strcmp(s_.c_str(), other.s_.c_str()) > 0;
}

// Without keep the text is dropped even when n is 0 or negative.
void NarrowString::Reserve(int n, bool keep) {
  if (!keep) {
    s_.clear();
  }
  if (n > 0) {
    s_.reserve(static_cast<size_t>(n));
  }
}

}  // namespace btd
