#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/Format.h"
#include "device/link/LoggerCommandCatalogue.h"
#include "device/link/LoggerReplyDispatch.h"
#include "device/records/HexField.h"

namespace btd {
namespace {

std::vector<NarrowString> Split(const std::string& text) {
  std::vector<NarrowString> out;
  NarrowString(text).Split(out, ',');
  return out;
}

TEST(HexField, ToIntTable) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      {"", 0},          {"0", 0},         {"F", 15}, {"f", 15},  {"1A", 26}, {"003F", 63},   {"7FFFFFFF", 0x7FFFFFFF},
      {"FFFFFFFF", -1}, {"100000000", 0}, {"G1", 1}, {"1G", 16}, {"-1", 1},  {"a b", 0xA0B}, {"800000", 0x800000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexFieldToInt(c.text), c.value) << c.text;
  }
}

TEST(HexField, ToBytes) {
  std::vector<uint8_t> bytes;
  EXPECT_EQ(HexFieldToBytes("00fFa5Zz1", bytes), 8);  // the odd last character is dropped
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x00, 0xFF, 0xA5, 0x00}));
  EXPECT_EQ(HexFieldToBytes("", bytes), 0);
  EXPECT_EQ(HexFieldToBytes("1", bytes), 0);
  EXPECT_EQ(bytes.size(), 4u);
  EXPECT_EQ(HexFieldToBytes("0102", bytes), 4);  // appends
  EXPECT_EQ(bytes.size(), 6u);
  EXPECT_EQ(bytes[5], 0x02);

  // The fixed buffer is never written past its capacity.
  uint8_t buffer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(HexFieldToBytes("112233445566", buffer, 3), 6);
  EXPECT_EQ(buffer[0], 0x11);
  EXPECT_EQ(buffer[2], 0x33);
  EXPECT_EQ(buffer[3], 0xEE);
  EXPECT_EQ(HexFieldToBytes("1122", buffer, 0), 0);
}

TEST(LoggerCommandCatalogue, RowsFollowTheEnumerationAndPendingNumbersAreOddAndUnique) {
  const auto rows = GetLoggerCommandCatalogue();
  EXPECT_EQ(rows.size(), static_cast<size_t>(LoggerCommand::kLogStatusQuery) + 1);
  std::set<int> seen;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(static_cast<size_t>(rows[i].command), i) << rows[i].body;
    EXPECT_EQ(&GetLoggerCommand(rows[i].command), &rows[i]);
    if (rows[i].pending < 0) {
      EXPECT_EQ(rows[i].timeoutMs, 0) << rows[i].body;
      continue;
    }
    EXPECT_EQ(rows[i].pending % 2, 1) << rows[i].body;
    EXPECT_TRUE(seen.insert(rows[i].pending).second) << rows[i].body;
    EXPECT_EQ(FindLoggerCommandByPending(rows[i].pending), &rows[i]);
  }
  EXPECT_EQ(FindLoggerCommandByPending(2), nullptr);
  EXPECT_EQ(FindLoggerCommandByPending(-1), nullptr);
}

TEST(LoggerCommandCatalogue, TimingsOfSampleRows) {
  const LoggerCommandRow& erase = GetLoggerCommand(LoggerCommand::kEraseLog);
  EXPECT_STREQ(erase.body, "PMTK182,6,1");
  EXPECT_EQ(erase.pending, 155);
  EXPECT_EQ(erase.timeoutMs, 100000);
  EXPECT_EQ(erase.pollMs, 800);
  EXPECT_EQ(erase.sends, 1);
  const LoggerCommandRow& criteria = GetLoggerCommand(LoggerCommand::kModelCriteriaQuery);
  EXPECT_EQ(criteria.pollMs, 100);
  EXPECT_TRUE(criteria.ReplyFits(8));
  EXPECT_FALSE(criteria.ReplyFits(7));
  const LoggerCommandRow& weekly = GetLoggerCommand(LoggerCommand::kEntryList14Query);
  EXPECT_FALSE(weekly.ReplyFits(1));
  EXPECT_TRUE(weekly.ReplyFits(2));
  EXPECT_TRUE(weekly.ReplyFits(11));
  EXPECT_FALSE(weekly.ReplyFits(12));
  EXPECT_EQ(GetLoggerCommand(LoggerCommand::kSetDeviceBaud).sleepAfterMs, 3000);
  EXPECT_EQ(FormatNarrow(GetLoggerCommand(LoggerCommand::kReadLogBlock).body, 0x18000u, 0x8000u),
            "PMTK182,7,18000,8000");
}

TEST(LoggerCommandCatalogue, LogFormatMaskText) {
  EXPECT_EQ(FormatLogFormatMask(0), "00000");
  EXPECT_EQ(FormatLogFormatMask(0x3F), "003F");
  EXPECT_EQ(FormatLogFormatMask(0x2003F), "2003F");
}

// Every command that waits for a reply is completed by a reply of its catalogue row's shape, and the
// dispatch moves its pending number one on; a reply at any other pending number is not accepted.
TEST(LoggerReplyDispatch, EveryCatalogueReplyCompletesItsCommand) {
  for (const LoggerCommandRow& row : GetLoggerCommandCatalogue()) {
    if (row.pending < 0 || *row.completedBy == '\0') {
      continue;
    }
    std::vector<NarrowString> reply = Split(row.completedBy);
    while (static_cast<int>(reply.size()) < row.minFields) {
      reply.emplace_back("1");
    }
    ASSERT_TRUE(row.ReplyFits(static_cast<int>(reply.size()))) << row.body;
    const ReplyDispatch d = DispatchLoggerSentence(reply, row.pending, true);
    EXPECT_TRUE(d.accepted) << row.body;
    EXPECT_EQ(d.newPending, row.pending + 1) << row.body;
    EXPECT_EQ(d.saveReply, reply[0].str() != "PMTK001") << row.body;
    EXPECT_FALSE(DispatchLoggerSentence(reply, 0, true).accepted) << row.body;
    EXPECT_FALSE(DispatchLoggerSentence(reply, row.pending + 1, true).accepted) << row.body;
  }
}

TEST(LoggerReplyDispatch, EdgeCases) {
  // Nothing waits: a PWQO182 reply is dropped.
  EXPECT_FALSE(DispatchLoggerSentence(Split("PWQO182,10,6,1"), 0, false).accepted);
  // A refused log-format write (flag 2) does not complete it.
  EXPECT_FALSE(DispatchLoggerSentence(Split("PMTK001,182,1,2"), 133, false).accepted);
  EXPECT_TRUE(DispatchLoggerSentence(Split("PMTK001,182,1,3"), 133, false).accepted);
  // The fix-interval write completes on any flag.
  const ReplyDispatch fix = DispatchLoggerSentence(Split("PMTK001,300,0"), 109, false);
  EXPECT_TRUE(fix.accepted);
  EXPECT_EQ(fix.newPending, 110);
  EXPECT_FALSE(fix.saveReply);
  // A late reply to an earlier command does not complete the next one.
  EXPECT_FALSE(DispatchLoggerSentence(Split("PMTK182,3,3,5"), 137, false).accepted);
  // The identification sentence's two shapes.
  EXPECT_FALSE(DispatchLoggerSentence(Split("PWQO001,VN-W5200DN"), 23, false).accepted);
  EXPECT_TRUE(DispatchLoggerSentence(Split("PWQO001,MODE,1"), 23, false).accepted);
  EXPECT_FALSE(DispatchLoggerSentence(Split("PWQO001,MODE,1"), 25, false).accepted);
  // Device name: query answered with field 1 = 0, write with 3.
  EXPECT_FALSE(DispatchLoggerSentence(Split("PWQO002,3,Bike"), 63, false).accepted);
  EXPECT_TRUE(DispatchLoggerSentence(Split("PWQO002,3"), 65, false).accepted);
  // The block read: the acknowledgement tells complete from short; chunks keep the pending number.
  EXPECT_EQ(DispatchLoggerSentence(Split("PMTK001,182,7,3"), 159, true).newPending, 160);
  EXPECT_EQ(DispatchLoggerSentence(Split("PMTK001,182,7,3"), 159, false).newPending, 161);
  const ReplyDispatch chunk = DispatchLoggerSentence(Split("PMTK182,8,00000000,AABB"), 159, false);
  EXPECT_TRUE(chunk.accepted);
  EXPECT_TRUE(chunk.logChunk);
  EXPECT_EQ(chunk.newPending, 159);
  EXPECT_FALSE(DispatchLoggerSentence(Split("PMTK182,8,00000000,AABB"), 149, false).accepted);
  EXPECT_FALSE(DispatchLoggerSentence(Split("PMTK182,8,00000000"), 159, false).accepted);
  // Codes compare by decimal value, and a code that is not a number matches no numeric row.
  EXPECT_TRUE(DispatchLoggerSentence(Split("PMTK0182,3,9,1C2017"), 149, false).accepted);
  EXPECT_FALSE(DispatchLoggerSentence(Split("PMTK18x,3,9,1"), 149, false).accepted);
  EXPECT_FALSE(DispatchLoggerSentence(Split("PWQO"), 23, false).accepted);
  EXPECT_FALSE(DispatchLoggerSentence(Split("GPRMC,1,2"), 23, false).accepted);
  EXPECT_FALSE(DispatchLoggerSentence({}, 23, false).accepted);
  // The model sentence needs its field count.
  EXPECT_FALSE(DispatchLoggerSentence(Split("PWQOW5300B,0,1,1,1,1,1,1,1,1,1,1"), 1, false).accepted);
  EXPECT_TRUE(DispatchLoggerSentence(Split("PWQOW5300B,0,1,1,1,1,1,1,1,1,1,1,1"), 1, false).accepted);
  EXPECT_EQ(DispatchLoggerSentence(Split("PWQOW5300B,8"), 19, false).newPending, 20);
  EXPECT_FALSE(DispatchLoggerSentence(Split("PWQOW5300B"), 1, false).accepted);
}

TEST(LoggerReplyDispatch, DecimalFieldValue) {
  EXPECT_EQ(DecimalFieldValue(NarrowString("0")), 0);
  EXPECT_EQ(DecimalFieldValue(NarrowString("003")), 3);
  EXPECT_EQ(DecimalFieldValue(NarrowString("")), -1);
  EXPECT_EQ(DecimalFieldValue(NarrowString("3 ")), -1);
  EXPECT_EQ(DecimalFieldValue(NarrowString("-3")), -1);
  EXPECT_EQ(DecimalFieldValue(NarrowString("999999999")), 999999999);
  EXPECT_EQ(DecimalFieldValue(NarrowString("1234567890")), -1);
}

}  // namespace
}  // namespace btd
