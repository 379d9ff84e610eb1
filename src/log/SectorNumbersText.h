#pragma once
// The numbers of a dump's sectors as a message names them: rising, runs of three or more as ranges
// ("3, 7–9, 20").
#include <string>
#include <vector>

namespace btd {

std::u16string SectorNumbersText(std::vector<int> sectors);

}  // namespace btd
