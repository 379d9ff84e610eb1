#pragma once
// Which received sentence completes the command that waits, for the variant-1 and variant-2 command
// sets: the model sentence PWQOW5300B, the PWQO sentences and the PMTK sentences. Pure functions of
// the sentence's fields and the pending number, so the reader thread's dispatch and the logger
// emulator agree on one table.
#include <vector>

#include "base/NarrowString.h"

namespace btd {

struct ReplyDispatch {
  bool accepted = false;   // the sentence completes the waiting command
  int newPending = 0;      // the pending number to store when accepted
  bool saveReply = false;  // keep the fields as the saved reply (not for PMTK001 acknowledgements)
  bool logChunk = false;   // a log data chunk (PMTK182,8) for the running block read; pending unchanged
};

// The pending state an erase refused or failed by the logger (PMTK001,182,6 with flag 0, 1 or 2) leaves.
inline constexpr int kEraseFailedPending = -155;

// blockComplete: the block read's next expected address has passed its window end.
ReplyDispatch DispatchModelSentence(const std::vector<NarrowString>& fields, int pending);
ReplyDispatch DispatchPwqoSentence(const std::vector<NarrowString>& fields, int pending);
ReplyDispatch DispatchPmtkSentence(const std::vector<NarrowString>& fields, int pending, bool blockComplete);
// Routes by the sentence name: PWQOW5300B, then PWQO..., then PMTK...; nothing else is accepted.
ReplyDispatch DispatchLoggerSentence(const std::vector<NarrowString>& fields, int pending, bool blockComplete);

// The same for the variant-2 command set (its own pending numbers; memory replies and data chunks
// with the PWQO talker, PWQO182,8 chunks at pending 43, the erase completed by PWQO001,182,3). A data
// chunk never completes another command.
ReplyDispatch DispatchModelSentence2(const std::vector<NarrowString>& fields, int pending);
ReplyDispatch DispatchPwqoSentence2(const std::vector<NarrowString>& fields, int pending);
ReplyDispatch DispatchPmtkSentence2(const std::vector<NarrowString>& fields, int pending, bool blockComplete);
ReplyDispatch DispatchLoggerSentence2(const std::vector<NarrowString>& fields, int pending, bool blockComplete);

// A field that is a plain decimal number (digits only, at most nine): its value; -1 otherwise.
int DecimalFieldValue(const NarrowString& field);

}  // namespace btd
