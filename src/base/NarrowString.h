/*
 * Wraps a std::string so that code written for C strings can pass null freely and get the text
 * back as a pointer, a view or the std::string itself. Pointers and views borrow the buffer and
 * last only until the string is next changed or destroyed. The constructors convert implicitly, so
 * a literal works wherever a NarrowString is expected.
 */
#pragma once
// The base library's 8-bit string (Latin-1 text, logger sentences, device replies).
#include <string>
#include <string_view>
#include <vector>

namespace btd {

class NarrowString {
 public:
  NarrowString() = default;
  // Null gives an empty string; otherwise the text ends at its first zero byte.
  NarrowString(const char* text) { AssignText(text); }  // NOLINT
  // Takes the view's full length, zero bytes included, which is how pieces cut from a longer text
  // arrive.
  NarrowString(std::string_view text) : s_(text) {}     // NOLINT
  NarrowString(const NarrowString&) = default;
  NarrowString(NarrowString&&) noexcept = default;
  NarrowString& operator=(const NarrowString&) = default;
  NarrowString& operator=(NarrowString&&) noexcept = default;
  NarrowString& operator=(const char* text) {
    AssignText(text);
    return *this;
  }

  static NarrowString NarrowStringFromText(const char* text) { return NarrowString(text); }
  static NarrowString NarrowStringFromWide(const char16_t* text);  // accent-folded, at most 1023 characters
  // raw: exactly count bytes from text+start; otherwise count is cut to the text's end.
  static NarrowString NarrowStringFromPart(const char* text, int start, int count, bool raw);
  static NarrowString NarrowStringCopy(const NarrowString& other) { return other; }

  void Empty() { s_.clear(); }
  // Swapping with a fresh string lets go of the storage, which clear() alone need not do.
  void FreeBuffer() { std::string().swap(s_); }
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  const char* GetBuffer() const { return s_.c_str(); }
  // Null for an empty string, where GetBuffer gives "". Use this one when the receiver tells no
  // data from empty text.
  const char* GetData() const { return s_.empty() ? nullptr : s_.c_str(); }
  const std::string& str() const { return s_; }
  // Direct writes skip the checks of AppendChar and AppendText.
  std::string& str() { return s_; }
  operator std::string_view() const { return s_; }  // NOLINT
  char GetAt(int index) const;

  void AssignText(const char* text);
  void AppendChar(char c);
  void AppendText(const char* text);
  void Append(const NarrowString& other) { s_ += other.s_; }
  NarrowString ConcatText(const char* text) const;
  NarrowString Concat(const NarrowString& other) const;

  int Format(const char* fmt, ...);
  int AppendFormat(const char* fmt, ...);

  int Find(const char* text, int start = 0) const;
  int FindChar(char c, int start = 0) const;
  int FindString(const NarrowString& other, int start = 0) const;
  NarrowString Mid(int start, int count) const;
  // Strips characters whose signed value is at most 32: blanks, controls and every byte from 0x80 up.
  void Trim();
  void TrimLeft();
  void TrimRight();
  void MakeLower();
  void KeepLetters(bool lettersOnly);
  int Split(std::vector<NarrowString>& out, char separator) const;
  int SplitAny(std::vector<NarrowString>& out, const char* delimiters) const;
  int ToInt() const;
  bool IsNumber() const;
  bool IsGreater(const NarrowString& other) const;
  void Reserve(int n, bool keep);

  // Compares full lengths, bytes after a zero included, while IsGreater stops at the first zero.
  bool operator==(const NarrowString& o) const { return s_ == o.s_; }
  bool operator!=(const NarrowString& o) const { return s_ != o.s_; }

 private:
  std::string s_;
};

}  // namespace btd
