/*
 * Matches one received sentence against the number of the command that waits and says whether it
 * completes it. Route picks a matcher by the sentence name; the matcher picks the candidate
 * numbers by code, fields and field count, and AcceptOneOf compares them with pending. Nothing is
 * stored here: the caller puts newPending in place and keeps the fields if told to. Both command
 * sets share the PMTK matcher through a table of numbers, and the second set hands sentences it
 * has in common with the first to the first set's matchers.
 */
#include "device/link/LoggerReplyDispatch.h"

#include <initializer_list>
#include <string_view>

namespace btd {

namespace {

// Leaves logChunk false, so the caller treats the result as a change of the pending number.
ReplyDispatch Accept(int newPending, bool saveReply = true) {
  ReplyDispatch d;
  d.accepted = true;
  d.newPending = newPending;
  d.saveReply = saveReply;
  return d;
}

// Accepts when pending is one of the odd numbers listed: the reply moves it one on.
ReplyDispatch AcceptOneOf(int pending, std::initializer_list<int> waiting, bool saveReply = true) {
  // With pending 29 and a list holding 27, 29 and 31 the result is 30, the value RunCommand waits
  // for after sending command 29.
  for (int n : waiting) {
    if (pending == n) {
      return Accept(n + 1, saveReply);
    }
  }
  // Pending 0, an even number or another command's number ends here. A repeated reply is therefore
  // ignored: the first copy moved 23 to 24, and 24 is in no list.
  return {};
}

// A missing field reads as -1, just like one that is not a number, so callers can switch on the
// result without checking the field count first.
int Field(const std::vector<NarrowString>& fields, size_t index) {
  return index < fields.size() ? DecimalFieldValue(fields[index]) : -1;
}

// The code after the four-letter talker: its decimal value, or -1 with the text left in *text.
int SentenceCode(const NarrowString& name, std::string_view* text) {
  // "PMTK001" gives 1, and "PWQOR27" gives -1 with "R27" in *text. *text is a view, not a copy, so
  // it is usable only while the fields live.
  const std::string_view s = name.str();
  *text = s.size() > 4 ? s.substr(4) : std::string_view();
  return DecimalFieldValue(NarrowString(*text));
}

}  // namespace

int DecimalFieldValue(const NarrowString& field) {
  const std::string& s = field.str();
  // Nine digits reach at most 999999999, which fits an int; a tenth could overflow the sum below.
  if (s.empty() || s.size() > 9) {
    return -1;
  }
  int value = 0;
  // Leading zeros are accepted, so "014" is 14; a sign, a blank or a decimal point makes the whole
  // field -1.
  for (char c : s) {
    if (c < '0' || c > '9') {
      return -1;
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

ReplyDispatch DispatchModelSentence(const std::vector<NarrowString>& fields, int pending) {
  if (fields.size() < 2 || fields[0].str() != "PWQOW5300B") {
    return {};
  }
  const size_t count = fields.size();
  // Field 1 repeats the number of the query. For 0 to 7 the waiting number is twice that plus one:
  // 3 belongs to pending 7.
  switch (Field(fields, 1)) {
    case 0:
      // The counts include the sentence name. A sentence that is too short is not accepted, so the
      // command goes on waiting and may still be resent.
      return count > 12 ? AcceptOneOf(pending, {1}) : ReplyDispatch();
    case 1:
      return count >= 3 ? AcceptOneOf(pending, {3}) : ReplyDispatch();
    case 2:
      return count >= 3 ? AcceptOneOf(pending, {5}) : ReplyDispatch();
    case 3:
      return count >= 3 ? AcceptOneOf(pending, {7}) : ReplyDispatch();
    case 4:
      return count >= 4 ? AcceptOneOf(pending, {9}) : ReplyDispatch();
    case 5:
      return count >= 4 ? AcceptOneOf(pending, {11}) : ReplyDispatch();
    case 6:
      return count >= 4 ? AcceptOneOf(pending, {13}) : ReplyDispatch();
    case 7:
      return count >= 4 ? AcceptOneOf(pending, {15}) : ReplyDispatch();
    case 8:
      // Two commands get the same reply, and only pending tells which of them it answers.
      return AcceptOneOf(pending, {17, 19});
    case 9:
      return AcceptOneOf(pending, {21});
    default:
      return {};
  }
}

ReplyDispatch DispatchPwqoSentence(const std::vector<NarrowString>& fields, int pending) {
  // The model sentence also begins with PWQO, so it has to be excluded by its full name.
  if (fields.empty() || !fields[0].str().starts_with("PWQO") || fields[0].str() == "PWQOW5300B") {
    return {};
  }
  std::string_view text;
  const int code = SentenceCode(fields[0], &text);
  const size_t count = fields.size();
  // Codes with a letter are not decimal and come out as -1; they are told apart by their text.
  if (code < 0) {
    if (text == "R27") {
      return AcceptOneOf(pending, {99, 101});
    }
    if (text == "K41") {
      return AcceptOneOf(pending, {43, 45});
    }
    return {};
  }
  switch (code) {
    case 1:
      // Two different replies share code 1 and differ only in length: three fields answer 23,
      // eight answer 25.
      if (count == 3) {
        return AcceptOneOf(pending, {23});
      }
      if (count == 8) {
        return AcceptOneOf(pending, {25});
      }
      return {};
    case 2:
      if (Field(fields, 1) == 0) {
        return AcceptOneOf(pending, {63});
      }
      if (Field(fields, 1) == 3) {
        return AcceptOneOf(pending, {65});
      }
      return {};
    case 3:
      return AcceptOneOf(pending, {67, 69});
    case 4:
      return AcceptOneOf(pending, {71, 73});
    case 5:
      return AcceptOneOf(pending, {95, 97});
    case 11:
      switch (Field(fields, 1)) {
        case 1:
          return AcceptOneOf(pending, {79});
        case 2:
          return AcceptOneOf(pending, {81});
        case 3:
          return AcceptOneOf(pending, {83});
        default:
          return {};
      }
    case 12:
      return AcceptOneOf(pending, {87});
    case 13:
      return AcceptOneOf(pending, {91});
    case 14:
      return AcceptOneOf(pending, {85});
    case 15:
      return AcceptOneOf(pending, {89});
    case 20:
      return AcceptOneOf(pending, {75, 77});
    case 182:
      // The fields are not looked at: whichever of these nine commands waits takes the sentence as
      // its reply.
      return AcceptOneOf(pending, {27, 29, 31, 33, 35, 37, 39, 41, 93});
    case 290:
      return AcceptOneOf(pending, {51, 53, 55, 57});
    case 999:
      return AcceptOneOf(pending, {103});
    default:
      return {};
  }
}

namespace {

// The pending numbers the PMTK replies complete on one command set.
struct PmtkNumbers {
  // The initialisers below are positional, so a member added or moved here must be moved in both
  // tables as well.
  int clearEpo, fixIntervalSet, dgpsModeSet, outputRatesSet, blockRead;
  int fixIntervalQuery, dgpsModeQuery, outputRatesQuery, firmware, epoStatus;
  bool memoryCommands;  // the PMTK182 settings, erase, reset and log chunks (variant 1 only)
};

// The same number can mean different commands in the two sets: 105 is the firmware query here and
// clearEpo in the second table. A number must never be matched against the other set's table.
constexpr PmtkNumbers kPmtkNumbers1 = {121, 109, 113, 117, 159, 107, 111, 115, 105, 119, true};
constexpr PmtkNumbers kPmtkNumbers2 = {105, 111, 115, 119, 43, 109, 113, 117, 107, 121, false};

// The number stays as it is because a block read takes many chunks; the block ends by its
// acknowledgement or when the caller finds its window full.
ReplyDispatch LogChunk(int pending) {
  ReplyDispatch d;
  d.accepted = true;
  d.newPending = pending;
  d.logChunk = true;
  return d;
}

// blockComplete matters only to the acknowledgement of a block read; every other sentence ignores
// it.
ReplyDispatch DispatchPmtk(const std::vector<NarrowString>& fields, int pending, bool blockComplete,
                           const PmtkNumbers& n) {
  if (fields.empty() || !fields[0].str().starts_with("PMTK")) {
    return {};
  }
  std::string_view text;
  const int code = SentenceCode(fields[0], &text);
  const size_t count = fields.size();
  switch (code) {
    case 1: {
      // Acknowledgements keep no reply.
      const int command = Field(fields, 1);
      switch (command) {
        case 127:
          return AcceptOneOf(pending, {n.clearEpo}, false);
        case 300:
          return AcceptOneOf(pending, {n.fixIntervalSet}, false);
        case 301:
          return AcceptOneOf(pending, {n.dgpsModeSet}, false);
        case 314:
          return AcceptOneOf(pending, {n.outputRatesSet}, false);
        case 182:
          break;
        default:
          return {};
      }
      // Name, command, item and flag must all be there before the item is judged.
      if (count < 4) {
        return {};
      }
      const int item = Field(fields, 2);
      // The erase refused or failed (flags 0 to 2) ends its long wait at once.
      if (item == 6 && n.memoryCommands && Field(fields, 3) >= 0 && Field(fields, 3) <= 2) {
        // A flag that is missing or not a number reads as -1 and does not count as a refusal.
        return pending == 155 ? Accept(kEraseFailedPending, false) : ReplyDispatch();
      }
      // A PMTK182 command completes only on the flag 3 (done); a refusal runs into its time-out.
      if (Field(fields, 3) != 3) {
        return {};
      }
      if (item == 7) {
        // A full window moves 159 to 160, an incomplete one to 161 (43 to 44 or 45 on the second
        // set). The step of two marks a block that ended with data missing, and
        // LoggerSession::Take also uses it to recognise a late acknowledgement of the block
        // before.
        return pending == n.blockRead ? Accept(n.blockRead + (blockComplete ? 1 : 2), false) : ReplyDispatch();
      }
      // This test must stay below item 7: the second set still ends its block read with the PMTK
      // acknowledgement.
      if (!n.memoryCommands) {
        return {};
      }
      switch (item) {
        case 1:
          // The acknowledgement does not say which of the five settings was made; pending decides.
          return AcceptOneOf(pending, {125, 127, 129, 131, 133}, false);
        case 6:
          return AcceptOneOf(pending, {155}, false);
        case 9:
          return AcceptOneOf(pending, {157}, false);
        default:
          return {};
      }
    }
    case 182: {
      if (count != 4 || !n.memoryCommands) {
        return {};
      }
      const int kind = Field(fields, 1);
      if (kind == 8) {
        // A chunk that arrives when no block read waits is dropped.
        return pending == n.blockRead ? LogChunk(pending) : ReplyDispatch();
      }
      if (kind != 3) {
        return {};
      }
      // The numbers do not follow the order of the items: item 2 completes 143, item 3 completes
      // 135 and item 10 completes 147.
      switch (Field(fields, 2)) {
        case 2:
          return AcceptOneOf(pending, {143});
        case 7:
          return AcceptOneOf(pending, {151});
        case 3:
          return AcceptOneOf(pending, {135});
        case 4:
          return AcceptOneOf(pending, {137});
        case 5:
          return AcceptOneOf(pending, {139});
        case 6:
          return AcceptOneOf(pending, {141});
        case 8:
          return AcceptOneOf(pending, {145});
        case 9:
          return AcceptOneOf(pending, {149});
        case 10:
          return AcceptOneOf(pending, {147});
        default:
          return {};
      }
    }
    case 500:
      return count >= 6 ? AcceptOneOf(pending, {n.fixIntervalQuery}) : ReplyDispatch();
    case 501:
      return count >= 2 ? AcceptOneOf(pending, {n.dgpsModeQuery}) : ReplyDispatch();
    case 514:
      // ParseOutputRatesReply reads up to index 19, so a shorter sentence must not count as the
      // reply.
      return count >= 20 ? AcceptOneOf(pending, {n.outputRatesQuery}) : ReplyDispatch();
    case 705:
      return count >= 2 ? AcceptOneOf(pending, {n.firmware}) : ReplyDispatch();
    case 707:
      return AcceptOneOf(pending, {n.epoStatus});
    default:
      return {};
  }
}

using ModelFn = ReplyDispatch (*)(const std::vector<NarrowString>&, int);
using PmtkFn = ReplyDispatch (*)(const std::vector<NarrowString>&, int, bool);

// The function pointers let both command sets share this routing. The model name is tested first
// because the PWQO matchers refuse it.
ReplyDispatch Route(const std::vector<NarrowString>& fields, int pending, bool blockComplete, ModelFn model,
                    ModelFn pwqo, PmtkFn pmtk) {
  if (fields.empty()) {
    return {};
  }
  const std::string& name = fields[0].str();
  if (name == "PWQOW5300B") {
    return model(fields, pending);
  }
  if (name.starts_with("PWQO")) {
    return pwqo(fields, pending);
  }
  if (name.starts_with("PMTK")) {
    return pmtk(fields, pending, blockComplete);
  }
  return {};
}

}  // namespace

ReplyDispatch DispatchPmtkSentence(const std::vector<NarrowString>& fields, int pending, bool blockComplete) {
  return DispatchPmtk(fields, pending, blockComplete, kPmtkNumbers1);
}

ReplyDispatch DispatchLoggerSentence(const std::vector<NarrowString>& fields, int pending, bool blockComplete) {
  return Route(fields, pending, blockComplete, DispatchModelSentence, DispatchPwqoSentence, DispatchPmtkSentence);
}

ReplyDispatch DispatchModelSentence2(const std::vector<NarrowString>& fields, int pending) {
  if (fields.size() < 2 || fields[0].str() != "PWQOW5300B") {
    return {};
  }
  const int n = Field(fields, 1);
  // Only 0 to 7 keep the first set's numbers; a sentence with 8 is not accepted on this set.
  if (n >= 0 && n <= 7) {
    return DispatchModelSentence(fields, pending);
  }
  if (n == 9) {
    // This set answers the PWQOW5300B,8,0 query with PWQOW5300B,9.
    return AcceptOneOf(pending, {17});
  }
  return {};
}

ReplyDispatch DispatchPwqoSentence2(const std::vector<NarrowString>& fields, int pending) {
  if (fields.empty() || !fields[0].str().starts_with("PWQO") || fields[0].str() == "PWQOW5300B") {
    return {};
  }
  std::string_view text;
  const int code = SentenceCode(fields[0], &text);
  const size_t count = fields.size();
  switch (code) {
    case 1:
      if (count != 3) {
        return {};
      }
      if (fields[1].str() == "182") {
        // Flag 3 moves 41 to 42 without a saved reply; with another flag the command keeps
        // waiting.
        return Field(fields, 2) == 3 ? AcceptOneOf(pending, {41}, false) : ReplyDispatch();
      }
      return AcceptOneOf(pending, {23});
    case 182:
      if (Field(fields, 1) == 8) {
        // A data chunk belongs to the block read alone: a late one must not answer a query.
        return pending == 43 && count == 4 ? LogChunk(pending) : ReplyDispatch();
      }
      // 41 and 43 are left out on purpose: the first needs the acknowledgement above, the second
      // is the block read, which a query's reply must not end.
      return AcceptOneOf(pending, {25, 27, 29, 31, 33, 35, 37, 39});
    // SentenceCode gives -1 for every code that is not a plain number, an empty one included.
    case -1:
      // Of the lettered codes this set has R27 only.
      return text == "R27" ? DispatchPwqoSentence(fields, pending) : ReplyDispatch();
    case 2:
    case 3:
    case 4:
    case 5:
    case 20:
    case 999:
      // These take the variant-1 numbers on this set too.
      return DispatchPwqoSentence(fields, pending);
    default:
      return {};
  }
}

ReplyDispatch DispatchPmtkSentence2(const std::vector<NarrowString>& fields, int pending, bool blockComplete) {
  // With this table PMTK182 sentences are refused, since the set has its memory replies under
  // PWQO182.
  return DispatchPmtk(fields, pending, blockComplete, kPmtkNumbers2);
}

ReplyDispatch DispatchLoggerSentence2(const std::vector<NarrowString>& fields, int pending, bool blockComplete) {
  return Route(fields, pending, blockComplete, DispatchModelSentence2, DispatchPwqoSentence2, DispatchPmtkSentence2);
}

}  // namespace btd
