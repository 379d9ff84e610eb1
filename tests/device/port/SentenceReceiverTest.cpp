/*
 * Exercises sentence framing in both directions: SentenceLink wraps a body as `$body*hh` plus CR
 * LF, and SentenceReceiver takes such frames apart into fields. ScriptedSource stands in for the
 * serial port, and Drain calls ReadSentence on it repeatedly, turning each completed sentence into
 * plain strings through Texts. The receiver keeps partial sentences and unparsed bytes between
 * calls, so the tests that check State or readCalls depend on the exact order of calls.
 */
#include <errno.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "device/port/CSerialPort.h"
#include "device/port/SentenceLink.h"
#include "device/port/SentenceReceiver.h"

namespace btd {
namespace {

// Bytes handed out one scripted read at a time: each Push is what the port's queue holds at the next
// read.
class ScriptedSource : public SentenceByteSource {
 public:
  void Push(const std::string& bytes) { reads_.push_back(bytes); }
  // The failure travels in the same queue as the data, so it strikes at its place in the script.
  // FAIL is a separate literal because F and A are hex digits and would otherwise extend the \xfe
  // escape.
  void PushFailure() { reads_.push_back(std::string("\xff\xfe", 2) + "FAIL"); }
  int InQueueCount() override {
    ++queries;
    if (reads_.empty()) {
      return 0;
    }
    if (reads_.front() == std::string("\xff\xfe", 2) + "FAIL") {
      // Removed before the throw, so only one query fails and the next one sees the data behind
      // it.
      reads_.pop_front();
      throw CSerialException(EIO);
    }
    return static_cast<int>(reads_.front().size());
  }
  // Needs a non-empty queue, so InQueueCount must have returned more than 0 first. A short count
  // leaves the rest at the front for a later read, and one call never joins two pushed strings.
  uint32_t Read(void* buffer, uint32_t count) override {
    ++readCalls;
    std::string& front = reads_.front();
    uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(front.size()));
    std::memcpy(buffer, front.data(), n);
    front.erase(0, n);
    if (front.empty()) {
      reads_.pop_front();
    }
    return n;
  }
  int queries = 0;
  int readCalls = 0;

 private:
  std::deque<std::string> reads_;
};

std::vector<std::string> Texts(const std::vector<NarrowString>& fields) {
  std::vector<std::string> out;
  for (const NarrowString& f : fields) {
    out.push_back(f.str());
  }
  return out;
}

using Fields = std::vector<std::string>;

// Every sentence the receiver completes from one scripted source, in order.
std::vector<Fields> Drain(SentenceReceiver& r, ScriptedSource& src, int calls = 20) {
  std::vector<Fields> out;
  // A result of 0 does not end the loop: a sentence split over reads gives 0 while its remaining
  // parts are still queued.
  for (int i = 0; i < calls; ++i) {
    if (r.ReadSentence(src) > 0) {
      out.push_back(Texts(r.Fields()));
    }
  }
  return out;
}

class FrameBuilder : public SentenceLink {};

// The checksum is the XOR of the characters between $ and *. For PMTK605 the running value is 50,
// 1D, 49, 02, 34, 04, 31 in hex; an empty body leaves 00.
TEST(SentenceFrameTest, BuildsFramesWithUpperCaseChecksums) {
  FrameBuilder link;
  EXPECT_STREQ(link.BuildSentence("PMTK605"), "$PMTK605*31\r\n");
  EXPECT_STREQ(link.BuildSentence("PWQO000,WQO"), "$PWQO000,WQO*4C\r\n");
  EXPECT_STREQ(link.BuildSentence("PWQO002,0,Bike"), "$PWQO002,0,Bike*3E\r\n");
  EXPECT_STREQ(link.BuildSentence(""), "$*00\r\n");
}

TEST(SentenceFrameTest, RefusesABodyLongerThanTheFrameBuffer) {
  FrameBuilder link;
  std::string longest(SentenceLink::kMaxBodyLength, 'A');
  std::string frame = link.BuildSentence(longest.c_str());
  // The six extra characters are $, *, two hex digits, CR and LF.
  EXPECT_EQ(frame.size(), longest.size() + 6);
  EXPECT_EQ(frame.substr(frame.size() - 5), "*41\r\n");  // an odd count of 'A' XORs to 'A'
  std::string tooLong(SentenceLink::kMaxBodyLength + 1, 'A');
  EXPECT_STREQ(link.BuildSentence(tooLong.c_str()), "");
  std::string huge(5000, 'B');
  EXPECT_STREQ(link.BuildSentence(huge.c_str()), "");
}

struct ReceiveCase {
  const char* name;
  std::vector<std::string> reads;
  std::vector<Fields> expected;
};

TEST(SentenceReceiverTest, FramingTable) {
  // The longest-field row relies on an odd kMaxFieldLength: an odd count of '7' XORs to '7'
  // itself, which is 0x37.
  const std::string fieldMax(SentenceReceiver::kMaxFieldLength, '7');
  const std::string fieldTooLong(SentenceReceiver::kMaxFieldLength + 1, '7');
  // Where a good $PMTK605*31 follows a rejected sentence, the row also proves that the receiver
  // finds its way back to the next $. In the row with a second $, that character counts in the
  // checksum: 31 XOR 24 is 15 in hex.
  const std::vector<ReceiveCase> cases = {
      {"plain", {"$PMTK001,604,3*32\r\n"}, {{"PMTK001", "604", "3"}}},
      {"lower-case hex accepted", {"$PWQO000,WQO*4c\r\n"}, {{"PWQO000", "WQO"}}},
      {"checksum mismatch dropped, next kept", {"$PMTK001,604,3*33\r\n$PMTK605*31\r\n"}, {{"PMTK605"}}},
      {"split over reads", {"$PWQO002,0,", "Bike*3E", "\r\n"}, {{"PWQO002", "0", "Bike"}}},
      {"garbage between sentences",
       {"noise$PMTK605*31\r\nGARBAGE,*12\r\n\x01\xff$PMTK605*31\r\n"},
       {{"PMTK605"}, {"PMTK605"}}},
      {"missing checksum keeps the fields before the last comma",
       {"$PMTK001,604\r\n$PMTK605*31\r\n"},
       {{"PMTK001"}, {"PMTK605"}}},
      {"missing checksum without a comma has no field", {"$PMTK001\r\n"}, {}},
      {"non-hex checksum digit", {"$PMTK605*3G\r\n$PMTK605*31\r\n"}, {{"PMTK605"}}},
      {"no line end after the checksum", {"$PMTK605*31X\r\n$PMTK605*31\r\n"}, {{"PMTK605"}}},
      {"a second $ inside the body is data", {"$PMTK$605*15\r\n"}, {{"PMTK$605"}}},
      {"empty fields", {"$PMTK182,,3*0A\r\n"}, {{"PMTK182", "", "3"}}},
      {"longest field", {"$" + fieldMax + "*37\r\n"}, {{fieldMax}}},
      {"over-long field dropped", {"$" + fieldTooLong + ",x\r\n$PMTK605*31\r\n"}, {{"PMTK605"}}},
  };
  for (const ReceiveCase& c : cases) {
    SentenceReceiver r;
    ScriptedSource src;
    for (const std::string& read : c.reads) {
      src.Push(read);
    }
    EXPECT_EQ(Drain(r, src), c.expected) << c.name;
  }
}

// ReadSentence returns the number of fields, hence 1 and then 2. The second sentence comes out of
// bytes already buffered, so readCalls stays at 1.
TEST(SentenceReceiverTest, TwoSentencesInOneReadNeedNoSecondRead) {
  SentenceReceiver r;
  ScriptedSource src;
  src.Push("$PMTK605*31\r\n$PWQO000,WQO*4C\r\n");
  EXPECT_EQ(r.ReadSentence(src), 1);
  EXPECT_EQ(r.State(), 8);
  EXPECT_EQ(src.readCalls, 1);
  EXPECT_EQ(r.ReadSentence(src), 2);
  EXPECT_EQ(Texts(r.Fields()), (Fields{"PWQO000", "WQO"}));
  EXPECT_EQ(src.readCalls, 1);
  EXPECT_EQ(r.ReadSentence(src), 0);
}

TEST(SentenceReceiverTest, SplitSentenceCompletesOnTheSecondCall) {
  SentenceReceiver r;
  ScriptedSource src;
  src.Push("$PMTK6");
  src.Push("05*31\r\n");
  EXPECT_EQ(r.ReadSentence(src), 0);
  EXPECT_EQ(r.State(), 2);
  EXPECT_EQ(r.ReadSentence(src), 1);
  EXPECT_EQ(src.readCalls, 2);
}

TEST(SentenceReceiverTest, AtMostOneReadOfAtMostTheBufferPerCall) {
  SentenceReceiver r;
  ScriptedSource src;
  src.Push(std::string(10000, 'x'));
  EXPECT_EQ(r.ReadSentence(src), 0);
  EXPECT_EQ(src.readCalls, 1);
  // What is left in the source shows that the single read asked for exactly kBufferSize bytes.
  EXPECT_EQ(src.InQueueCount(), 10000 - SentenceReceiver::kBufferSize);
}

TEST(SentenceReceiverTest, PortFailureReadsAsNothing) {
  SentenceReceiver r;
  ScriptedSource src;
  src.Push("$PMTK6");
  src.PushFailure();
  src.Push("05*31\r\n");
  EXPECT_EQ(r.ReadSentence(src), 0);
  EXPECT_EQ(r.ReadSentence(src), 0);  // the failing query
  EXPECT_EQ(r.ReadSentence(src), 1);  // the partial sentence survived it
  EXPECT_EQ(Texts(r.Fields()), (Fields{"PMTK605"}));
}

// Without the Reset, "05*31" would complete the earlier "$PMTK6" and Drain would return PMTK605
// twice.
TEST(SentenceReceiverTest, ResetDropsAPartialSentence) {
  SentenceReceiver r;
  ScriptedSource src;
  src.Push("$PMTK6");
  EXPECT_EQ(r.ReadSentence(src), 0);
  r.Reset();
  EXPECT_EQ(r.State(), 0);
  src.Push("05*31\r\n$PMTK605*31\r\n");
  EXPECT_EQ(Drain(r, src), (std::vector<Fields>{{"PMTK605"}}));
}

}  // namespace
}  // namespace btd
