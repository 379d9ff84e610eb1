#include "platform/RegTree.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cstring>

namespace btd {

namespace {

char16_t UpperUnit(char16_t c) {
  if (c < 0x80) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
  }
  if (QChar::isSurrogate(c)) {
    return c;
  }
  char32_t u = QChar::toUpper(static_cast<char32_t>(c));
  return u <= 0xFFFF ? static_cast<char16_t>(u) : c;
}

std::u16string DecodeText(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string out;
    out.reserve((bytes.size() - 2) / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return out;
  }
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF) {
    bytes.remove_prefix(3);
  }
  return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdU16String();
}

// Whether the bytes are well-formed UTF-8: no stray or missing continuation byte, no overlong form,
// no surrogate, nothing above U+10FFFF.
bool IsUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t more = 0;
    uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      more = 2;
      cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      more = 3;
      cp = b & 0x07;
    } else {
      return false;
    }
    if (bytes.size() - i <= more) {
      return false;
    }
    for (size_t k = 1; k <= more; ++k) {
      const auto c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) {
        return false;
      }
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (more == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += more + 1;
  }
  return true;
}

// Lines of UTF-8 text that are not UTF-8: they decode with U+FFFD in place of their bytes.
int CountNonUtf8Lines(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    return 0;  // UTF-16: every unit decodes as it is
  }
  int count = 0;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == bytes.npos) {
      end = bytes.size();
    }
    count += IsUtf8(bytes.substr(start, end - start)) ? 0 : 1;
    start = end + 1;
  }
  return count;
}

std::string EncodeUtf8(std::u16string_view text) {
  QByteArray b = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view TrimLeft(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) {
    s.remove_prefix(1);
  }
  return s;
}

std::u16string_view TrimRight(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

bool StartsWithNoCase(std::u16string_view s, std::u16string_view prefix) {
  return s.size() >= prefix.size() && RegNameEqual(s.substr(0, prefix.size()), prefix);
}

int HexDigit(char16_t c) {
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

// A quoted text starting at s[0] == '"'. Only \\ and \" are escapes; a backslash before anything else
// stays as it is. *used gets the characters consumed including both quotes.
bool ParseQuoted(std::u16string_view s, std::u16string* out, size_t* used) {
  out->clear();
  for (size_t i = 1; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == u'"') {
      *used = i + 1;
      return true;
    }
    if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"')) {
      out->push_back(s[i + 1]);
      ++i;
      continue;
    }
    out->push_back(c);
  }
  return false;
}

bool ParseHexNumber(std::u16string_view s, uint32_t* out) {
  if (s.empty() || s.size() > 8) {
    return false;
  }
  uint32_t v = 0;
  for (char16_t c : s) {
    int d = HexDigit(c);
    if (d < 0) {
      return false;
    }
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *out = v;
  return true;
}

bool ParseHexBytes(std::u16string_view s, std::vector<uint8_t>* out) {
  out->clear();
  s = TrimRight(TrimLeft(s));
  if (s.empty()) {
    return true;
  }
  size_t pos = 0;
  while (true) {
    size_t comma = s.find(u',', pos);
    std::u16string_view token =
        TrimRight(TrimLeft(s.substr(pos, comma == std::u16string_view::npos ? s.npos : comma - pos)));
    uint32_t v = 0;
    if (token.size() > 2 || !ParseHexNumber(token, &v)) {
      return false;
    }
    out->push_back(static_cast<uint8_t>(v));
    if (comma == std::u16string_view::npos) {
      return true;
    }
    pos = comma + 1;
  }
}

std::vector<uint8_t> TextData(std::u16string_view text) {
  std::vector<uint8_t> data;
  data.reserve((text.size() + 1) * 2);
  for (char16_t c : text) {
    data.push_back(static_cast<uint8_t>(c & 0xFF));
    data.push_back(static_cast<uint8_t>(c >> 8));
  }
  data.push_back(0);
  data.push_back(0);
  return data;
}

void SetValue(RegNode* node, std::u16string name, uint32_t type, std::vector<uint8_t> data) {
  if (RegValue* v = node->FindValue(name)) {
    v->type = type;
    v->data = std::move(data);
    return;
  }
  node->values.push_back(RegValue{std::move(name), type, std::move(data)});
}

// One value line ("name"=data or @=data, the data possibly continued over further lines already joined).
bool ParseValueLine(std::u16string_view line, RegNode* node) {
  std::u16string name;
  size_t pos = 0;
  if (line[0] == u'@') {
    pos = 1;
  } else if (line[0] == u'"') {
    if (!ParseQuoted(line, &name, &pos)) {
      return false;
    }
  } else {
    return false;
  }
  std::u16string_view rest = TrimLeft(line.substr(pos));
  if (rest.empty() || rest[0] != u'=') {
    return false;
  }
  rest = TrimRight(TrimLeft(rest.substr(1)));
  if (rest == u"-") {
    node->RemoveValue(name);
    return true;
  }
  if (!rest.empty() && rest[0] == u'"') {
    std::u16string text;
    size_t used = 0;
    if (!ParseQuoted(rest, &text, &used) || !TrimLeft(rest.substr(used)).empty()) {
      return false;
    }
    SetValue(node, std::move(name), 1, TextData(text));
    return true;
  }
  if (StartsWithNoCase(rest, u"dword:")) {
    uint32_t v = 0;
    if (!ParseHexNumber(rest.substr(6), &v)) {
      return false;
    }
    std::vector<uint8_t> data(4);
    for (int i = 0; i < 4; ++i) {
      data[i] = static_cast<uint8_t>(v >> (8 * i));
    }
    SetValue(node, std::move(name), 4, std::move(data));
    return true;
  }
  uint32_t type = 3;
  if (StartsWithNoCase(rest, u"hex:")) {
    rest.remove_prefix(4);
  } else if (StartsWithNoCase(rest, u"hex(")) {
    size_t close = rest.find(u')');
    if (close == rest.npos || close + 1 >= rest.size() || rest[close + 1] != u':' ||
        !ParseHexNumber(rest.substr(4, close - 4), &type)) {
      return false;
    }
    rest.remove_prefix(close + 2);
  } else {
    return false;
  }
  std::vector<uint8_t> data;
  if (!ParseHexBytes(rest, &data)) {
    return false;
  }
  SetValue(node, std::move(name), type, std::move(data));
  return true;
}

// Whether the data of a value line is hex bytes (which may be continued on the next lines).
bool DataIsHex(std::u16string_view line) {
  size_t pos = 0;
  std::u16string name;
  if (line[0] == u'@') {
    pos = 1;
  } else if (line[0] != u'"' || !ParseQuoted(line, &name, &pos)) {
    return false;
  }
  std::u16string_view rest = TrimLeft(line.substr(pos));
  if (rest.empty() || rest[0] != u'=') {
    return false;
  }
  return StartsWithNoCase(TrimLeft(rest.substr(1)), u"hex");
}

// A REG_SZ goes out as a quoted line only when reading that line back gives the same bytes.
bool QuotableText(const RegValue& v, std::u16string* text) {
  if (v.type != 1 || v.data.size() < 2 || v.data.size() % 2 != 0) {
    return false;
  }
  size_t n = v.data.size() / 2;
  text->clear();
  for (size_t i = 0; i < n; ++i) {
    char16_t c = static_cast<char16_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8));
    if (i + 1 == n) {
      return c == 0;
    }
    if (c == 0 || (c < 0x20 && c != u'\t') || c == 0x7F) {
      return false;
    }
    if (QChar::isHighSurrogate(c)) {
      if (i + 2 >= n) {
        return false;
      }
      char16_t d = static_cast<char16_t>(v.data[2 * i + 2] | (v.data[2 * i + 3] << 8));
      if (!QChar::isLowSurrogate(d)) {
        return false;
      }
      text->push_back(c);
      text->push_back(d);
      ++i;
      continue;
    }
    if (QChar::isLowSurrogate(c)) {
      return false;
    }
    text->push_back(c);
  }
  return false;
}

void AppendQuoted(std::string& out, std::u16string_view text) {
  out.push_back('"');
  std::u16string escaped;
  escaped.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') {
      escaped.push_back(u'\\');
    }
    escaped.push_back(c);
  }
  out += EncodeUtf8(escaped);
  out.push_back('"');
}

void AppendHex(std::string& out, uint32_t v, int minDigits) {
  char buf[16];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  for (int i = static_cast<int>(r.ptr - buf); i < minDigits; ++i) {
    out.push_back('0');
  }
  out.append(buf, r.ptr);
}

void AppendValue(std::string& out, const RegValue& v) {
  size_t lineStart = out.size();
  if (v.name.empty()) {
    out.push_back('@');
  } else {
    AppendQuoted(out, v.name);
  }
  out.push_back('=');
  std::u16string text;
  if (QuotableText(v, &text)) {
    AppendQuoted(out, text);
  } else if (v.type == 4 && v.data.size() == 4) {
    uint32_t n = 0;
    for (int i = 3; i >= 0; --i) {
      n = (n << 8) | v.data[i];
    }
    out += "dword:";
    AppendHex(out, n, 8);
  } else {
    if (v.type == 3) {
      out += "hex:";
    } else {
      out += "hex(";
      AppendHex(out, v.type, 1);
      out += "):";
    }
    for (size_t i = 0; i < v.data.size(); ++i) {
      if (i > 0) {
        out.push_back(',');
        if (out.size() - lineStart > 74) {
          out += "\\\n  ";
          lineStart = out.size() - 2;
        }
      }
      AppendHex(out, v.data[i], 2);
    }
  }
  out.push_back('\n');
}

// A key needs its own header when it has values or when no saved child implies it; so a deep path
// of empty keys is written once, as its deepest key, and the text stays linear in the tree.
bool NeedsHeader(const RegNode& node, bool isRoot) {
  if (node.synthetic) {
    return false;
  }
  if (!node.values.empty()) {
    return true;
  }
  if (isRoot) {
    return false;
  }
  for (const auto& child : node.children) {
    if (!child->isVolatile && !child->synthetic) {
      return false;
    }
  }
  return true;
}

// Parents before children, with an explicit stack and one path buffer: a hive may nest deeply.
void AppendTree(std::string& out, const RegNode& root, const char16_t* rootName) {
  struct Frame {
    const RegNode* node;
    size_t pathLength;
    size_t next;
  };
  std::u16string path(rootName);
  std::vector<Frame> stack;
  auto enter = [&](const RegNode& node, bool isRoot) {
    if (node.isVolatile) {
      return;
    }
    if (NeedsHeader(node, isRoot)) {
      out += "\n[";
      out += EncodeUtf8(path);
      out += "]\n";
      for (const RegValue& v : node.values) {
        AppendValue(out, v);
      }
    }
    stack.push_back({&node, path.size(), 0});
  };
  enter(root, true);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.node->children.size()) {
      stack.pop_back();
      continue;
    }
    const RegNode& child = *top.node->children[top.next++];
    path.resize(top.pathLength);
    path += u'\\';
    path += child.name;
    enter(child, false);
  }
}

}  // namespace

bool RegNameEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && UpperUnit(a[i]) != UpperUnit(b[i])) {
      return false;
    }
  }
  return true;
}

int RegNameCompare(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = UpperUnit(a[i]);
    char16_t y = UpperUnit(b[i]);
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

RegNode* RegNode::FindChild(std::u16string_view childName) const {
  auto it = std::lower_bound(
      children.begin(), children.end(), childName,
      [](const std::unique_ptr<RegNode>& n, std::u16string_view key) { return RegNameCompare(n->name, key) < 0; });
  if (it != children.end() && RegNameCompare((*it)->name, childName) == 0) {
    return it->get();
  }
  return nullptr;
}

RegNode* RegNode::AddChild(std::u16string childName) {
  auto it = std::lower_bound(
      children.begin(), children.end(), childName,
      [](const std::unique_ptr<RegNode>& n, const std::u16string& key) { return RegNameCompare(n->name, key) < 0; });
  auto node = std::make_unique<RegNode>();
  node->name = std::move(childName);
  return children.insert(it, std::move(node))->get();
}

RegNode::~RegNode() {
  // Freed level by level rather than by recursion, so a deeply nested hive cannot overflow the stack.
  std::vector<std::unique_ptr<RegNode>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<RegNode> node = std::move(pending.back());
    pending.pop_back();
    for (auto& child : node->children) {
      pending.push_back(std::move(child));
    }
    node->children.clear();
  }
}

bool RegNode::RemoveChild(const RegNode* child) {
  for (auto it = children.begin(); it != children.end(); ++it) {
    if (it->get() == child) {
      children.erase(it);
      return true;
    }
  }
  return false;
}

RegValue* RegNode::FindValue(std::u16string_view valueName) {
  for (RegValue& v : values) {
    if (RegNameEqual(v.name, valueName)) {
      return &v;
    }
  }
  return nullptr;
}

void RegNode::RemoveValue(std::u16string_view valueName) {
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (RegNameEqual(it->name, valueName)) {
      values.erase(it);
      return;
    }
  }
}

const char16_t* RegRootName(int root) {
  return root == kRegRootLocalMachine ? u"HKEY_LOCAL_MACHINE" : u"HKEY_CURRENT_USER";
}

void ParseRegText(std::string_view bytes, RegTree& tree, int* skippedLines) {
  int skipped = CountNonUtf8Lines(bytes);
  std::u16string text = DecodeText(bytes);
  std::vector<std::u16string_view> lines;
  std::u16string_view all(text);
  size_t start = 0;
  for (size_t i = 0; i <= all.size(); ++i) {
    if (i == all.size() || all[i] == u'\n' || all[i] == u'\r') {
      lines.push_back(all.substr(start, i - start));
      if (i + 1 < all.size() && all[i] == u'\r' && all[i + 1] == u'\n') {
        ++i;
      }
      start = i + 1;
    }
  }
  RegNode* current = nullptr;
  bool inSection = false;
  for (size_t li = 0; li < lines.size(); ++li) {
    std::u16string_view line = TrimRight(TrimLeft(lines[li]));
    if (line.empty() || line[0] == u';') {
      continue;
    }
    if (line == u"Windows Registry Editor Version 5.00" || line == u"REGEDIT4") {
      continue;
    }
    if (line[0] == u'[') {
      inSection = true;
      current = nullptr;
      size_t close = line.rfind(u']');
      if (close == line.npos || close < 1) {
        ++skipped;
        continue;
      }
      std::u16string_view path = line.substr(1, close - 1);
      if (!path.empty() && path[0] == u'-') {
        continue;  // a deletion section of an import file: nothing to keep
      }
      size_t sep = path.find(u'\\');
      std::u16string_view rootName = path.substr(0, sep);
      int root = -1;
      for (int r = 0; r < kRegRootCount; ++r) {
        if (RegNameEqual(rootName, RegRootName(r))) {
          root = r;
        }
      }
      if (root < 0) {
        ++skipped;
        continue;
      }
      RegNode* node = &tree.roots[root];
      while (sep != path.npos) {
        size_t next = path.find(u'\\', sep + 1);
        std::u16string_view name = path.substr(sep + 1, next == path.npos ? path.npos : next - sep - 1);
        sep = next;
        if (name.empty()) {
          continue;
        }
        if (name.find(u'\0') != name.npos) {
          node = nullptr;  // a key name never holds U+0000
          break;
        }
        RegNode* child = node->FindChild(name);
        node = child ? child : node->AddChild(std::u16string(name));
      }
      if (!node) {
        ++skipped;
        continue;
      }
      current = node;
      continue;
    }
    if (!current) {
      if (inSection || line[0] == u'"' || line[0] == u'@') {
        ++skipped;
      }
      continue;
    }
    // Hex data may run on over lines that end with a backslash.
    std::u16string joined;
    std::u16string_view logical = line;
    if (DataIsHex(line) && line.back() == u'\\') {
      joined.assign(line.substr(0, line.size() - 1));
      while (li + 1 < lines.size()) {
        ++li;
        std::u16string_view more = TrimRight(TrimLeft(lines[li]));
        if (!more.empty() && more.back() == u'\\') {
          joined.append(more.substr(0, more.size() - 1));
          continue;
        }
        joined.append(more);
        break;
      }
      logical = joined;
    }
    if (!ParseValueLine(logical, current)) {
      ++skipped;
    }
  }
  if (skippedLines) {
    *skippedLines = skipped;
  }
}

std::string WriteRegText(const RegTree& tree) {
  std::string out = "Windows Registry Editor Version 5.00\n";
  for (int r = 0; r < kRegRootCount; ++r) {
    AppendTree(out, tree.roots[r], RegRootName(r));
  }
  return out;
}

}  // namespace btd
