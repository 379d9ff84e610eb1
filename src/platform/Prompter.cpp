#include "platform/Prompter.h"

#include <cstdio>

namespace btd {

namespace {

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

class StandInPrompter : public Prompter {
 public:
  int MessageBox(const MessageBoxRequest& request) override {
    std::fprintf(stderr, "%s: %s\n", ToUtf8(request.caption.empty() ? kAppName : request.caption).c_str(),
                 ToUtf8(request.text).c_str());
    return CautiousAnswer(request.style);
  }
  bool FileDialog(const FileDialogRequest&, FileDialogResult*) override { return false; }
};

StandInPrompter& StandIn() {
  static StandInPrompter standIn;
  return standIn;
}

Prompter* g_prompter = nullptr;

std::function<void()>& BeforeMessageHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

Prompter::~Prompter() = default;

Prompter& GetPrompter() { return g_prompter ? *g_prompter : StandIn(); }

Prompter* SetPrompter(Prompter* prompter) {
  Prompter* old = g_prompter;
  g_prompter = prompter;
  return old;
}

int CautiousAnswer(unsigned style) {
  switch (style & MB_TYPEMASK) {
    case MB_OK:
      return IDOK;
    case MB_YESNO:
      return IDNO;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    default:
      return IDCANCEL;
  }
}

int DefaultButtonIndex(unsigned style) {
  int buttons = 1;
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNO:
    case MB_RETRYCANCEL:
      buttons = 2;
      break;
    case MB_ABORTRETRYIGNORE:
    case MB_YESNOCANCEL:
      buttons = 3;
      break;
    default:
      break;
  }
  const int index = static_cast<int>((style & MB_DEFMASK) >> 8);
  return index < buttons ? index : 0;
}

std::function<void()> SetBeforeMessageHook(std::function<void()> hook) {
  std::function<void()> old = std::move(BeforeMessageHook());
  BeforeMessageHook() = std::move(hook);
  return old;
}

void RunBeforeMessageHook() {
  if (BeforeMessageHook()) {
    BeforeMessageHook()();
  }
}

int ShowMessageBox(std::u16string_view text, unsigned style, void* parent) {
  RunBeforeMessageHook();
  MessageBoxRequest request;
  request.text = text;
  request.caption = kAppName;
  request.style = style;
  request.parent = parent;
  return GetPrompter().MessageBox(request);
}

std::vector<std::pair<std::u16string, std::u16string>> SplitFileFilter(std::u16string_view filter) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  size_t pos = 0;
  while (pos < filter.size()) {
    size_t bar = filter.find(u'|', pos);
    if (bar == std::u16string_view::npos || bar == pos) {
      break;  // "||" ends the list
    }
    std::u16string name(filter.substr(pos, bar - pos));
    size_t next = filter.find(u'|', bar + 1);
    std::u16string patterns(
        filter.substr(bar + 1, next == std::u16string_view::npos ? std::u16string_view::npos : next - bar - 1));
    out.emplace_back(std::move(name), std::move(patterns));
    if (next == std::u16string_view::npos) {
      break;
    }
    pos = next + 1;
  }
  return out;
}

}  // namespace btd
