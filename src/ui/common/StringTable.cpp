/*
 * Turns the lines of a UTF-8 text file into a map from id to UTF-16 text. LoadFile reads the whole
 * file and hands it to Parse, which checks each line's id, resolves the escapes and counts the
 * lines it has to drop. Neither clears the map first, so a second load adds to the first and its
 * repeated ids count as bad.
 */
#include "ui/common/StringTable.h"

#include <QFile>
#include <QString>

#include "ui/common/QtText.h"

namespace btd {

namespace {

constexpr unsigned kMaxId = 65535;

// On false, out holds only the part decoded so far; Parse drops such a line.
bool Unescape(std::string_view in, std::string* out) {
  out->clear();
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\\') {
      *out += c;
      continue;
    }
    // A backslash at the very end has nothing to escape and makes the text bad.
    if (++i == in.size()) {
      return false;
    }
    switch (in[i]) {
      case 'n':
        *out += '\n';
        break;
      case 'r':
        *out += '\r';
        break;
      case 't':
        *out += '\t';
        break;
      case 's':
        *out += ' ';
        break;
      case '\\':
        *out += '\\';
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

int StringTable::Parse(std::string_view text) {
  int bad = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  }
  std::string value;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline: end is then npos, and all that is left is consumed, which
    // ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    size_t tab = line.find('\t');
    std::string_view idText = line.substr(0, tab);
    unsigned id = 0;
    // Five digits at most keep id at 99999 or below, so the sum cannot overflow before the check
    // against kMaxId.
    bool ok = !idText.empty() && idText.size() <= 5 && tab != std::string_view::npos;
    for (char c : idText) {
      if (c < '0' || c > '9') {
        ok = false;
        break;
      }
      id = id * 10 + static_cast<unsigned>(c - '0');
    }
    // The order matters: ok is false without a tab, so Unescape runs only on the text after a real
    // one.
    if (!ok || id > kMaxId || !Unescape(line.substr(tab + 1), &value)) {
      ++bad;
      continue;
    }
    QString decoded = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
    if (!texts_.emplace(id, U16(decoded)).second) {
      ++bad;  // the first text of an id stays
    }
  }
  return bad;
}

bool StringTable::LoadFile(const std::u16string& path, int* badLines) {
  QFile file(Qs(path));
  if (!file.open(QIODevice::ReadOnly)) {
    return false;
  }
  QByteArray bytes = file.readAll();
  int bad = Parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  if (badLines) {
    *badLines = bad;
  }
  return true;
}

bool StringTable::Find(unsigned id, std::u16string* text) const {
  auto it = texts_.find(id);
  if (it == texts_.end()) {
    return false;
  }
  *text = it->second;
  return true;
}

bool StringTable::HasBlock(unsigned id) const {
  // Clearing the low four bits gives the block's first id: 4418 becomes 4416, and the block runs
  // to 4431. lower_bound then finds the first entry from 4416 on, which counts only if it is not
  // past 4431.
  unsigned first = id & ~15u;
  auto it = texts_.lower_bound(first);
  return it != texts_.end() && it->first <= first + 15;
}

}  // namespace btd
