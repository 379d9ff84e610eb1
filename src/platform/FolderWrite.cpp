#include "platform/FolderWrite.h"

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/UiText.h"

namespace btd {

int FolderWriteError(const std::string& folder) {
  std::string probe = folder;
  if (probe.empty() || probe.back() != '/') {
    probe += '/';
  }
  probe += ".btd-write-XXXXXX";
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    return errno;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return 0;
}

bool SettleFileSystem(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool ok = ::syncfs(fd) == 0;
  ::close(fd);
  return ok;
}

bool MakeSpaceReserve(const std::string& path, long long bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return false;
  }
  const bool ok = ::posix_fallocate(fd, 0, static_cast<off_t>(bytes)) == 0;
  if (::close(fd) != 0 || !ok) {
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

namespace {

// The program's own texts of the errors a user meets writing files, for a language the system has
// no text of: string-table ids.
constexpr struct {
  int error;
  unsigned textId;
} kOwnTexts[] = {{ENOSPC, 4581}, {EFBIG, 4582},   {EACCES, 4583}, {EROFS, 4584}, {ENOENT, 4585},
                 {EISDIR, 4586}, {ENOTDIR, 4587}, {EDQUOT, 4588}, {EIO, 4589}};

std::mutex g_localeMutex;
std::string g_localeName;     // guarded by g_localeMutex
locale_t g_locale = nullptr;  // guarded: the one of g_localeName, null where the system lacks it
bool g_localeTried = false;   // guarded: g_locale was asked for

locale_t CLocale() {
  static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

std::string ErrorTextIn(int error, locale_t locale) {
  // strerror_l's text lives until the thread's next call: copied at once.
  return locale ? std::string(::strerror_l(error, locale)) : std::string();
}

}  // namespace

void SetSystemErrorLocale(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_localeMutex);
  if (name == g_localeName) {
    return;
  }
  if (g_locale) {
    ::freelocale(g_locale);
    g_locale = nullptr;
  }
  g_localeName = name;
  g_localeTried = false;
}

std::string SystemErrorText(int error) {
  const int saved = errno;
  std::string english = ErrorTextIn(error, CLocale());
  if (english.empty()) {
    char buffer[256] = {};
    // The GNU strerror_r returns its text, which need not be the buffer.
    english = ::strerror_r(error, buffer, sizeof buffer);
  }
  std::string text;
  bool englishUi = true;
  {
    std::lock_guard<std::mutex> lock(g_localeMutex);
    englishUi = g_localeName.empty();
    if (!englishUi) {
      if (!g_localeTried) {
        g_localeTried = true;
        g_locale = ::newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, g_localeName.c_str(), nullptr);
      }
      // The English text back means that the system has no translation of it.
      text = ErrorTextIn(error, g_locale);
      if (text == english) {
        text.clear();
      }
    }
  }
  if (text.empty() && !englishUi) {
    for (const auto& own : kOwnTexts) {
      if (own.error == error) {
        text = QString::fromStdU16String(LoadUiText(own.textId)).toStdString();
        break;
      }
    }
  }
  errno = saved;
  return text.empty() ? english : text;
}

}  // namespace btd
