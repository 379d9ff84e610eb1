/*
 * Builds a tree from an XML file by feeding Expat one block at a time and letting its callbacks
 * hang nodes under the innermost open element, current_. Nodes are carved from chunks_ and their
 * strings interned in pool_, so both must outlive any pointer into the tree. With a table, an
 * element is checked before its node is made. The first error goes through Stop, whose stopped_
 * flag makes later callbacks and the read loop give up. A table that failed in the constructor
 * bars ParseFile altogether.
 */
#include "xml/hxXParser_C.h"

#include <cstdio>
#include <new>

#include "base/Format.h"
#include "base/PathParts.h"
#include "base/TextBuffer.h"
#include "base/XmlEscape.h"

namespace btd {

namespace {

constexpr size_t kNodeChunk = 4096;
// Counted in two-byte units: one half of the read buffer holds 4095 * 2 = 8190 bytes, and both
// halves lie on the stack.
constexpr size_t kReadUnits = 4095;

// Strips spaces but not tabs. For "  ab " a is 2 and b is 3, which gives a length of 2.
std::u16string Trimmed(std::u16string_view s) {
  size_t a = s.find_first_not_of(u' ');
  if (a == std::u16string_view::npos) {
    return std::u16string();
  }
  size_t b = s.find_last_not_of(u' ');
  return std::u16string(s.substr(a, b - a + 1));
}

// Keeps empty pieces, so "a::b" gives three and a closing separator adds an empty last one. Empty
// text gives none, not one empty piece; the count checks of the table depend on that.
std::vector<std::u16string> Split(std::u16string_view s, char16_t sep) {
  std::vector<std::u16string> out;
  if (s.empty()) {
    return out;
  }
  size_t start = 0;
  while (true) {
    size_t pos = s.find(sep, start);
    out.emplace_back(s.substr(start, pos == std::u16string_view::npos ? std::u16string_view::npos : pos - start));
    if (pos == std::u16string_view::npos) {
      break;
    }
    start = pos + 1;
  }
  return out;
}

// Also true for length 0. A carriage return counts as text, but Expat has already turned line ends
// into '\n'.
bool OnlyBlanks(const char16_t* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] != u' ' && text[i] != u'\t' && text[i] != u'\n') {
      return false;
    }
  }
  return true;
}

// 0 means an unknown letter and makes the table reader reject the attribute.
int KindOfLetter(char16_t c) {
  switch (c) {
    case u'S':
      return 1;
    case u'F':
      return 2;
    case u'O':
      return 3;
    case u'A':
      return 4;
    case u'P':
      return 5;
    case u'T':
      return 7;
    case u'N':
      return 8;
    default:
      return 0;
  }
}

}  // namespace

// Allowed tags with their parents and attributes, built once from the table.
class hxXValidator {
 public:
  struct Attribute {
    const char16_t* name;
    int kind;
    std::vector<const char16_t*> values;
  };
  struct Tag {
    const char16_t* name;
    bool textAllowed;
    // Turns false once a listed parent is found, so a tag without parents can only be the root.
    bool mayBeRoot = true;
    // These point into tags_, which must therefore not grow once linking has begun.
    std::vector<const Tag*> parents;
    std::vector<Attribute> attributes;
  };

  // Works in two passes: the first adds every tag, so that a row may name a parent from a later
  // row and the Tag addresses no longer move; the second links parents and reads attributes. An
  // error is logged and marks the table as failed, but reading goes on, so one run reports the
  // faults of all rows.
  hxXValidator(StringPool& pool, const hxXDtdRow* table, WideString& log) {
    for (const hxXDtdRow* row = table; row->tag; ++row) {
      tags_.push_back(Tag{pool.Intern(row->tag), row->textAllowed != 0, true, {}, {}});
    }
    size_t index = 0;
    for (const hxXDtdRow* row = table; row->tag; ++row, ++index) {
      Tag& tag = tags_[index];
      if (row->parentCount != 0) {
        std::u16string list = Trimmed(row->parents ? row->parents : u"");
        std::vector<std::u16string> pieces = Split(list, u':');
        // The count is a cross-check on the list: "a:b" passes with 2 and is logged with 3. Spaces
        // inside the list are not trimmed, so "a: b" would look for a tag named " b".
        if (static_cast<int>(pieces.size()) != row->parentCount) {
          Error(log, FormatWide(u"Error: (DTD table) parent no (%d), and list (%s) are not consistent in tag (%s)\n",
                                row->parentCount, list.c_str(), row->tag));
        } else {
          for (const std::u16string& p : pieces) {
            const Tag* parent = Find(p);
            if (!parent) {
              Error(log, FormatWide(u"Error: (DTD table) can not find the parent tag (%s) of tag (%s)\n", p.c_str(),
                                    row->tag));
              continue;
            }
            tag.parents.push_back(parent);
            tag.mayBeRoot = false;
          }
        }
      }
      if (row->attributeCount != 0) {
        std::u16string list = Trimmed(row->attributes ? row->attributes : u"");
        std::vector<std::u16string> specs = Split(list, u';');
        if (static_cast<int>(specs.size()) != row->attributeCount) {
          Error(log, FormatWide(u"Error: (DTD table) attribute no (%d), and list (%s) are not consistent in tag (%s)\n",
                                row->attributeCount, list.c_str(), row->tag));
          // Leaves out this tag's attributes; the loop still advances row and index together,
          // which keeps tags_[index] on the right row.
          continue;
        }
        for (const std::u16string& attrText : specs) {
          std::vector<std::u16string> parts = Split(attrText, u':');
          // The second part must be a single known letter: "x:F:p:q" gives kind 2 with the values
          // p and q, while "x" alone or "x:FF" gives 0.
          int kind = (parts.size() >= 2 && parts[1].size() == 1) ? KindOfLetter(parts[1][0]) : 0;
          if (kind == 0) {
            std::u16string message = u"Error: (DTD table), wrong attribute data (";
            message += attrText;
            message += u").\n";
            Error(log, message);
            continue;
          }
          Attribute a{pool.Intern(parts[0].c_str()), kind, {}};
          if (kind == 2 || kind == 3) {
            for (size_t i = 2; i < parts.size(); ++i) {
              a.values.push_back(pool.Intern(parts[i].c_str()));
            }
          }
          tag.attributes.push_back(std::move(a));
        }
      }
    }
  }

  bool Failed() const { return failed_; }

  // Compares the text, not the pointers; of two rows with the same tag the first one wins.
  const Tag* Find(std::u16string_view name) const {
    for (const Tag& t : tags_) {
      if (name == t.name) {
        return &t;
      }
    }
    return nullptr;
  }

  static bool HasParent(const Tag& tag, std::u16string_view parent) {
    for (const Tag* p : tag.parents) {
      if (parent == p->name) {
        return true;
      }
    }
    return false;
  }

  static const Attribute* FindAttribute(const Tag& tag, std::u16string_view name) {
    for (const Attribute& a : tag.attributes) {
      if (name == a.name) {
        return &a;
      }
    }
    return nullptr;
  }

  // Every kind takes any value.
  static bool ValueFits(const Attribute&, const char16_t*) { return true; }

 private:
  void Error(WideString& log, const std::u16string& message) {
    log.str() += message;
    failed_ = true;
  }

  bool failed_ = false;
  std::vector<Tag> tags_;
};

// ownPool_ is declared before pool_ and so is initialised first; swapping the members would make
// pool_ read a pointer that is not set yet.
hxXParser_C::hxXParser_C(StringPool* pool, const hxXDtdRow* table)
    : ownPool_(pool ? nullptr : std::make_unique<StringPool>(4096)), pool_(pool ? pool : ownPool_.get()) {
  auto first = std::make_unique<ChunkAlloc>();
  // A failure here is not fatal, since TakeNode tries for a chunk again when a node is needed.
  if (first->Init(kNodeChunk)) {
    chunks_.push_back(std::move(first));
  }
  if (table) {
    validator_ = std::make_unique<hxXValidator>(*pool_, table, log_);
    validating_ = true;
    tableFailed_ = validator_->Failed();
  }
}

// Defaulted here, where hxXValidator is complete, as the unique_ptr to it must be able to delete
// it.
hxXParser_C::~hxXParser_C() = default;

// Tries the newest chunk first, then the older ones for leftover room, and adds a chunk when none
// has enough. NULL means too large a request or no memory; the handlers answer it with Stop.
void* hxXParser_C::TakeNode(size_t bytes) {
  if (bytes >= kNodeChunk) {
    return nullptr;
  }
  for (auto c = chunks_.rbegin(); c != chunks_.rend(); ++c) {
    if (void* p = (*c)->Take(bytes)) {
      return p;
    }
  }
  std::unique_ptr<ChunkAlloc> fresh(new (std::nothrow) ChunkAlloc());
  if (!fresh || !fresh->Init(kNodeChunk)) {
    return nullptr;
  }
  chunks_.push_back(std::move(fresh));
  return chunks_.back()->Take(bytes);
}

size_t hxXParser_C::GetMemoryUse(size_t* total) const {
  size_t used = 0, reserved = 0;
  for (const auto& c : chunks_) {
    used += c->Size() - c->Remaining();
    reserved += c->Size();
  }
  // A pool of the caller's is left out of both sums.
  if (ownPool_) {
    used += pool_->BytesUsed();
    reserved += pool_->BytesReserved();
  }
  if (total) {
    *total = reserved;
  }
  return used;
}

// Replaces the log, so the message stands alone until ParseFile adds its closing line. The flag is
// needed besides the Expat call, because Expat may still deliver a callback after being stopped.
void hxXParser_C::Stop(std::u16string message) {
  log_ = WideString(message);
  stopped_ = true;
  if (HasParser()) {
    StopParser();
  }
}

// CreateParser runs this for each new parser; without it Expat would read the file and no node
// would be built.
void hxXParser_C::Reset() { SetElementHandlers(); }

bool hxXParser_C::ParseFile(const char16_t* path) {
  const char16_t* shownPath = path ? path : u"";
  if (tableFailed_) {
    // Added to the log rather than replacing it, so the table errors from the constructor stay
    // readable.
    log_.str() += u"--- Parsing failed on init DTD table. \n";
    return false;
  }
  stopped_ = false;
  depth_ = 0;
  current_ = nullptr;
  FILE* file = OpenFileW(path, u"rb");
  if (!file) {
    log_ = WideString(FormatWide(u"Error: open %s file failed.\n", shownPath));
    return false;
  }
  if (!CreateParser(nullptr, 0)) {
    log_ = WideString(FormatWide(u"Error: internal error for creating xml parser. (for %s file)\n", shownPath));
    CloseFile(file);
    return false;
  }
  // Two alternating halves of one buffer: Expat may still point into the piece before.
  unsigned char buffer[2][kReadUnits * 2];
  int half = 0;
  bool accepted = true;
  bool first = true;
  while (true) {
    size_t got = std::fread(buffer[half], 1, sizeof buffer[half], file);
    if (got == 0) {
      break;
    }
    const unsigned char* piece = buffer[half];
    // Expat tells UTF-16LE from BE by the first '<' as well; without the mark its columns on the first
    // line start at 0.
    if (first && got >= 2 && ((piece[0] == 0xFF && piece[1] == 0xFE) || (piece[0] == 0xFE && piece[1] == 0xFF))) {
      piece += 2;
      got -= 2;
    }
    first = false;
    // A file with nothing but the mark leaves got at 0 and skips this call; the final one below
    // then reports the missing root element.
    if (got != 0 && !Parse(piece, static_cast<int>(got), false, 1)) {
      accepted = false;
      break;
    }
    if (stopped_) {
      break;
    }
    half ^= 1;
  }
  // The empty final piece tells Expat that the input has ended; an element still open is detected
  // here.
  if (accepted && !stopped_ && !Parse("", 0, true, 1)) {
    accepted = false;
  }
  // After Stop the log already holds the handler's own message, which Expat's general abort text
  // must not overwrite.
  if (!accepted && !stopped_) {
    log_ = WideString(FormatWide(u"Error: %s (ln:%d, col:%d).\n", GetErrorText(GetErrorCode()).c_str(),
                                 GetCurrentLine(), GetCurrentColumn()));
  }
  CloseFile(file);
  bool ok = accepted && !stopped_;
  log_.str() += u"--- Parsing ";
  log_.str() += shownPath;
  log_.str() += ok ? u" successed. \n" : u" failed. \n";
  return ok;
}

void hxXParser_C::StartElement(const char16_t* name, const char16_t** attributes) {
  if (stopped_) {
    return;
  }
  if (validating_) {
    const hxXValidator::Tag* tag = validator_->Find(name);
    // At depth 0 the tag must be allowed as root; deeper down the open element's name must be
    // among its parents. With the parents "a:c" a tag fits under a or c, but not at the top.
    bool placed = tag && (depth_ == 0 ? tag->mayBeRoot : (current_ && hxXValidator::HasParent(*tag, current_->name)));
    if (!placed) {
      Stop(FormatWide(u"Error: Invalid tag name %s (ln:%d, col:%d).\n", name, Line(), Column()));
      return;
    }
    for (const char16_t** a = attributes; a && a[0]; a += 2) {
      const hxXValidator::Attribute* attr = hxXValidator::FindAttribute(*tag, a[0]);
      if (!attr || !hxXValidator::ValueFits(*attr, a[1])) {
        Stop(FormatWide(u"Error: Invalid tag (%s) attribute %s=%s (ln:%d, col:%d).\n", name, a[0], a[1], Line(),
                        Column()));
        return;
      }
    }
  }
  void* mem = TakeNode(sizeof(hxXElement));
  if (!mem) {
    Stop(u"Error: out of memory.\n");
    return;
  }
  // Placed in chunk memory, so no destructor will run for it; node types must not own anything.
  hxXElement* e = new (mem) hxXElement{};
  e->kind = kXmlElement;
  e->depth = static_cast<uint16_t>(depth_);
  e->parent = current_;
  e->name = pool_->Intern(name);
  if (depth_ == 0 || !current_) {
    root_ = e;
  } else {
    // Appending through lastChild keeps the siblings in document order without walking the list.
    if (current_->lastChild) {
      current_->lastChild->next = e;
    } else {
      current_->firstChild = e;
    }
    current_->lastChild = e;
    ++current_->childCount;
  }
  current_ = e;
  // Raised before the attributes are made, so they lie one level below their element: root 0, its
  // attributes 1.
  ++depth_;
  for (const char16_t** a = attributes; a && a[0]; a += 2) {
    void* am = TakeNode(sizeof(hxXAttribute));
    if (!am) {
      Stop(u"Error: out of memory.\n");
      return;
    }
    hxXAttribute* attr = new (am) hxXAttribute{};
    attr->kind = kXmlAttribute;
    attr->depth = static_cast<uint16_t>(depth_);
    attr->parent = e;
    attr->name = pool_->Intern(a[0]);
    attr->value = pool_->Intern(a[1]);
    if (e->lastAttribute) {
      e->lastAttribute->next = attr;
    } else {
      e->firstAttribute = attr;
    }
    e->lastAttribute = attr;
    ++e->attributeCount;
  }
}

// The name needs no check, as Expat rejects an end tag that does not match. Closing the root
// brings current_ back to NULL and depth_ to 0.
void hxXParser_C::EndElement(const char16_t* name) {
  if (stopped_ || !current_) {
    return;
  }
  current_ = current_->parent;
  --depth_;
}

// Expat may deliver one run of text in several calls; each piece that is not blank becomes a text
// node of its own, in order.
void hxXParser_C::CharacterData(const char16_t* text, int length) {
  if (stopped_ || OnlyBlanks(text, length)) {
    return;
  }
  // The copy supplies the closing zero that the length-based text does not promise and the calls
  // below need.
  std::u16string piece(text, static_cast<size_t>(length));
  if (!current_) {
    Stop(FormatWide(u"Error: invalid characters %s (ln:%d, col:%d).\n", piece.c_str(), Line(), Column()));
    return;
  }
  if (validating_) {
    const hxXValidator::Tag* tag = validator_->Find(current_->name);
    if (!tag || !tag->textAllowed) {
      Stop(FormatWide(u"Error: invalid characters %s in tag (%s) (ln:%d, col:%d).\n", piece.c_str(), current_->name,
                      Line(), Column()));
      return;
    }
  }
  void* mem = TakeNode(sizeof(hxXText));
  if (!mem) {
    Stop(u"Error: out of memory.\n");
    return;
  }
  hxXText* t = new (mem) hxXText{};
  t->kind = kXmlText;
  t->depth = static_cast<uint16_t>(current_->depth + 1);
  t->parent = current_;
  t->text = pool_->Intern(piece.c_str());
  if (current_->lastText) {
    current_->lastText->next = t;
  } else {
    current_->firstText = t;
  }
  current_->lastText = t;
  ++current_->textCount;
}

namespace {

// Two spaces a level up to 40: depth 3 gives 6, depth 25 gives 40 instead of 50. Without the cap,
// deep nesting would make the output grow with the square of the depth.
void Indent(std::u16string& out, int depth) {
  int n = 2 * depth;
  out.append(static_cast<size_t>(n > 40 ? 40 : n), u' ');
}

// Expat decoded the references on reading; written back they must be escaped again.
void AppendEscaped(std::u16string& out, const char16_t* value) {
  if (value) {
    AppendXmlEscaped(out, value, true);
  }
}

// Without attributes the tag closes on the same line; with them, each attribute and the closing
// '>' get their own line, one level deeper.
void OpenTag(std::u16string& out, const hxXElement* e) {
  Indent(out, e->depth);
  out += u'<';
  out += e->name;
  if (e->firstAttribute) {
    out += u'\n';
    for (const hxXAttribute* a = e->firstAttribute; a; a = a->Next()) {
      Indent(out, e->depth + 1);
      out += a->name;
      out += u"=\"";
      AppendEscaped(out, a->value);
      out += u"\"\n";
    }
    Indent(out, e->depth + 1);
  }
  out += u">\n";
}

void CloseTag(std::u16string& out, const hxXElement* e) {
  Indent(out, e->depth);
  out += u"</";
  out += e->name;
  out += u">\n";
}

// Depth first along the child, sibling and parent links rather than by recursion: a file may nest
// far deeper than the stack would allow.
void WriteElement(std::u16string& out, const hxXElement* root) {
  const hxXElement* e = root;
  while (e) {
    OpenTag(out, e);
    if (e->firstChild) {
      e = e->firstChild;
      continue;
    }
    // Climbs until an element has a next sibling, closing each one on the way. For a root with
    // children a and b: open root, open a, close a, open b, close b, close root.
    while (e) {
      CloseTag(out, e);
      // Tested before the sibling and parent links, so the walk cannot leave the subtree it was
      // given.
      if (e == root) {
        e = nullptr;
      } else if (e->next) {
        e = e->Next();
        break;
      } else {
        e = e->parent;
      }
    }
  }
}

}  // namespace

bool hxXParser_C::WriteFile(const char16_t* path) const {
  if (!root_) {
    return false;
  }
  std::u16string text;
  WriteElement(text, root_);
  TextBuffer buffer(static_cast<int>(text.size()));
  return buffer.Append(text) && buffer.SaveToFile(path, kEncodingUtf16Le);
}

}  // namespace btd
