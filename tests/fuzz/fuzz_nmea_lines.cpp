// A text file read through the line stream with a small buffer, whose size the first byte picks:
// the lines must be those of the whole text split at LF.
#include <cstdlib>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "log/NmeaLineStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const size_t bufferSize = 1 + data[0] % 64;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::u16string path = btd::fuzz::Wide(btd::fuzz::WriteInput("in.txt", data + 1, size - 1));
  btd::NmeaLineStream stream(bufferSize);
  if (!stream.Open(path.c_str())) {
    std::abort();
  }
  size_t start = 0;
  std::string_view line;
  uint64_t end = 0;
  while (stream.Next(&line, &end)) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      lf = text.size();
    }
    if (start >= text.size() || line != std::string_view(text).substr(start, lf - start) ||
        end != (lf + 1 < text.size() ? lf + 1 : text.size())) {
      std::abort();
    }
    start = lf + 1;
  }
  if (stream.Failed() || start < text.size()) {
    std::abort();
  }
  return 0;
}
