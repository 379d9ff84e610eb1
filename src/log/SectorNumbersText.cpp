#include "log/SectorNumbersText.h"

#include <algorithm>

#include "base/Format.h"

namespace btd {

std::u16string SectorNumbersText(std::vector<int> sectors) {
  std::sort(sectors.begin(), sectors.end());
  sectors.erase(std::unique(sectors.begin(), sectors.end()), sectors.end());
  std::u16string text;
  for (size_t i = 0; i < sectors.size();) {
    size_t last = i;
    while (last + 1 < sectors.size() && sectors[last + 1] == sectors[last] + 1) {
      ++last;
    }
    if (!text.empty()) {
      text += u", ";
    }
    text += FormatWide(u"%d", sectors[i]);
    if (last >= i + 2) {
      text += u"\u2013" + FormatWide(u"%d", sectors[last]);
      i = last + 1;
    } else {
      ++i;
    }
  }
  return text;
}

}  // namespace btd
