#pragma once
// Merging tracks as one command: the listed tracks become one, and the windows are told to refresh
// and show it.
#include "device/job/gpsCmdObj.h"

namespace btd {

class PtrList;

// Joins the tracks (krnLine_C*) into one, then sends "objects changed" and "show track" with the
// merged track to every listener. Done ("true") with a merged track, else failed ("false"). The
// record stays valid until the next call. A merge the working folder refused is taken back whole, and
// *refusedError (when given) gets the system's reason; else it is set to 0.
CommandResult* MergeTracksCommand(PtrList& tracks, int* refusedError = nullptr);

}  // namespace btd
