// The serial logger's memory dump decoder, into the in-memory log and into the track-point array, and
// the import's first look, which must count what the decode gives.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "log/LogImport.h"
#include "log/MTKDumpReader.h"
#include "log/MTKLogList.h"
#include "log/PlausibleFix.h"
#include "log/TrackLogArray.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (std::FILE* f = btd::fuzz::OpenMemory(data, size)) {
    btd::MTKLogList list;
    list.LoadDumpFile(f);
    std::fclose(f);
  }
  if (std::FILE* f = btd::fuzz::OpenMemory(data, size)) {
    btd::TrackLogArray array(true);
    btd::MTKDumpReader reader(f, 0);
    reader.ReadAllToTrackLog(array);
    // The sectors left out are sectors of the file, rising, each once.
    const std::vector<int>& leftOut = reader.LeftOutSectors();
    const long long sectors = (static_cast<long long>(size) + 0xFFFF) / 0x10000;
    for (size_t i = 0; i < leftOut.size(); ++i) {
      if (leftOut[i] < 0 || leftOut[i] >= sectors || (i > 0 && leftOut[i] <= leftOut[i - 1])) {
        std::abort();
      }
    }
    if (reader.LeftOutRecords() != !leftOut.empty()) {
      std::abort();
    }
    std::fclose(f);
  }
  // The download's decode: told a write position (here the middle of the bytes), it passes over the
  // sectors up to it that cannot be read, and says whether it left records out.
  if (std::FILE* f = btd::fuzz::OpenMemory(data, size)) {
    btd::TrackLogArray array(false);
    btd::MTKDumpReader reader(f, 0);
    reader.SetWritePosition(static_cast<long long>(size / 2));
    reader.ReadAllToTrackLog(array);
    reader.LeftOutSectors();
    std::fclose(f);
  }
  if (std::FILE* f = btd::fuzz::OpenMemory(data, size)) {
    const int64_t now = btd::PlausibleNowUtc();
    btd::MTKDumpReader decoder(f, 0);
    decoder.SetWithoutSatellites(true);
    int decoded = 0, plausible = 0;
    for (btd::MTKLogList list; decoder.DecodeSectorToMTKLog(list); list.Clear()) {
      decoded += list.GetCount();
      for (int i = 0; i < list.GetCount(); ++i) {
        plausible += btd::IsPlausibleLogPoint(list.GetAt(i), now) ? 1 : 0;
      }
    }
    std::rewind(f);
    btd::MTKDumpReader counter(f, 0);
    int counted = 0, countedPlausible = 0;
    while (counter.CountSectorInOrder(now, &counted, &countedPlausible)) {
    }
    std::fclose(f);
    if (counted != decoded || countedPlausible != plausible) {
      std::abort();  // the count and the decode read the bytes differently
    }
  }
  return 0;
}
