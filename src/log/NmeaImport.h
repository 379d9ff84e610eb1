#pragma once
// NMEA 0183 text files into the current project: each file becomes one track of its RMC fixes, each
// with the altitude of the GGA of its time, a last GGA or GLL position and "LOG NOW" waypoints.
#include <functional>
#include <memory>

#include "base/DisplayClock.h"
#include "base/GpsTime.h"
#include "base/PtrList.h"

namespace btd {

// A progress report (percent 0..100, progress code, argument); false means the user cancelled.
using ImportProgressFn = std::function<bool(int percent, int code, int argument)>;

// The progress code and argument of the NMEA import's reports ("Creating line %d ... ").
inline constexpr int kNmeaImportProgressCode = 104;

// How an import ended.
enum class NmeaImportOutcome {
  kTrack,        // a track was made
  kUnreadable,   // the file could not be read (already reported)
  kEmpty,        // the file holds no bytes
  kNoFix,        // no sentence gave a usable fix
  kCancelled,    // the progress answered false; the half-read track is gone
  kStoreFailed,  // the project's store refused a write (StoreWriteError tells why); the read stopped
                 // there and the half-read track is gone
};

// Imports one file into the current project of the project manager; the new track, when one was
// made, is appended to newTracks. A file that cannot be read is reported in a message box. A cancel
// answer of the progress stops the import and removes what it had made.
NmeaImportOutcome ImportNmeaFile(const char16_t* path, PtrList& newTracks, const ImportProgressFn& progress);

struct NmeaTime;

// One import: the state kept between the sentences of one file, made for the file and gone with it,
// so that no import sees another's.
class NmeaImportSession {
 public:
  // Track names take their local time from the clock, read once for the whole import.
  explicit NmeaImportSession(const DisplayClock& clock = DisplayClock::FromSettings());
  ~NmeaImportSession();
  NmeaImportSession(const NmeaImportSession&) = delete;
  NmeaImportSession& operator=(const NmeaImportSession&) = delete;

  // As ImportNmeaFile; once per object.
  NmeaImportOutcome Run(const char16_t* path, PtrList& newTracks, const ImportProgressFn& progress);

  // The steps of the import.
  void OnSentence(int type, const void* record);
  // Writes the fix held before and holds this one as the pending point, open to the GGA of its time
  // until the next RMC, a GGA or GLL of another time, or the end of the file. False (nothing held)
  // when the time is not valid, there is no current project or line type, the time goes back or the
  // track cannot be made.
  bool AddRmcPoint(double latitude, double longitude, const GpsTime& time);
  // Writes the fix held, then makes the position the pending point; time is its own sentence's.
  void SetPendingPosition(double latitude, double longitude, const NmeaTime& time);
  // Writes the pending point, an RMC fix or a position when there is one: a position only when its
  // own time of day, on the date of the last fix, is later than that fix.
  void AddPendingPoint();

 private:
  // Writes the pending point when it is an RMC fix.
  void AddHeldFix();

  struct State;
  std::unique_ptr<State> state_;
};

// A UTC time from a two-digit year (0 gives no valid time) and the RMC's fields; false when the
// fields make no time.
bool NmeaImport_SetDateTime(GpsTime* time, int twoDigitYear, int month, int day, int hour, int minute, int second,
                            int milliseconds);

}  // namespace btd
