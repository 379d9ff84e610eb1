/*
 * Checks how LogBlockWindow puts one block of the log together from PWQO182,8 chunks. Open sets
 * the start address and length, AcceptChunk takes a chunk only if it has the next expected address
 * and the right length, and Close hands over the collected bytes and ends the window. A refused
 * chunk leaves the window as it was, so the right one can still follow.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "device/link/LogBlockWindow.h"

namespace btd {
namespace {

std::vector<NarrowString> Chunk(const std::string& address, const std::string& data) {
  return {NarrowString("PWQO182"), NarrowString("8"), NarrowString(address), NarrowString(data)};
}

// Two hex digits make a byte, so 128 bytes are 256 characters.
std::string Hex(size_t bytes, char digit = 'A') { return std::string(bytes * 2, digit); }

TEST(LogBlockWindow, TakesOnlyTheNextChunkWithExactlyOneChunkOfData) {
  LogBlockWindow w(128);
  EXPECT_FALSE(w.AcceptChunk(Chunk("10000", Hex(128))));  // no block read
  // 256 bytes in chunks of 128: addresses 10000 and 10080 are expected, and 10100 lies past the
  // end.
  w.Open(0x10000, 0x100);
  struct Case {
    const char* what;
    std::vector<NarrowString> fields;
    bool taken;
  };
  // The rows share one window, so their order matters: 10080 is a gap at first and the last chunk
  // later. Addresses compare as numbers, so leading zeros do no harm.
  const Case cases[] = {
      {"a gap", Chunk("10080", Hex(128)), false},
      {"short", Chunk("10000", Hex(128).substr(1)), false},
      {"one byte short", Chunk("10000", Hex(127)), false},
      {"too long", Chunk("10000", Hex(129)), false},
      {"a fifth field",
       {NarrowString("PWQO182"), NarrowString("8"), NarrowString("10000"), NarrowString(Hex(128)), NarrowString("x")},
       false},
      {"the next", Chunk("00010000", Hex(128, '5')), true},
      {"a repeat", Chunk("10000", Hex(128)), false},
      {"the last", Chunk("10080", Hex(128, 'f')), true},
      {"past the window", Chunk("10100", Hex(128)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(w.AcceptChunk(c.fields), c.taken);
  }
  EXPECT_TRUE(w.Complete());
  EXPECT_EQ(w.NextExpected(), 0x10100u);
  std::unique_ptr<ByteBuffer> sink = w.Close();
  ASSERT_TRUE(sink);
  ASSERT_EQ(sink->GetSize(), 256);
  // The digits '5','5' decode to 0x55 and 'f','f' to 0xFF, so lower-case hex is read too.
  EXPECT_EQ(sink->GetData()[0], 0x55);
  EXPECT_EQ(sink->GetData()[255], 0xFF);
  EXPECT_FALSE(w.Active());
  EXPECT_FALSE(w.AcceptChunk(Chunk("0", Hex(128))));
}

TEST(LogBlockWindow, FullSizeChunks) {
  LogBlockWindow w(2048);
  w.Open(0, 0x8000);
  // 0x8000 / 2048 = 16 chunks.
  for (uint32_t a = 0; a < 0x8000; a += 2048) {
    char address[16];
    std::snprintf(address, sizeof address, "%X", a);
    ASSERT_TRUE(w.AcceptChunk(Chunk(address, Hex(2048))));
  }
  EXPECT_TRUE(w.Complete());
  EXPECT_EQ(w.SinkSize(), 0x8000);
}

// A window that is not a whole number of chunks (the few bytes that tell whether a log has
// wrapped) ends with a chunk of what is left, and only that length counts for it.
TEST(LogBlockWindow, AShortWindowEndsWithAShortChunk) {
  struct Case {
    uint32_t length;
    std::vector<size_t> chunks;  // data lengths offered in turn
    std::vector<bool> taken;
  };
  // 0x900 is 2304 bytes: after 2048 only 256 are left, so a second full chunk is refused and 0x100
  // is taken. In the 2-byte window the second chunk comes after the end.
  const Case cases[] = {
      {0x10, {2048, 15, 17, 16}, {false, false, false, true}},
      {2, {2, 2}, {true, false}},
      {0x900, {2048, 2048, 0x100}, {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    LogBlockWindow w(2048);
    w.Open(0x10000, c.length);
    uint32_t at = 0x10000;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      char address[16];
      std::snprintf(address, sizeof address, "%X", at);
      const bool taken = w.AcceptChunk(Chunk(address, Hex(c.chunks[i], '7')));
      EXPECT_EQ(taken, c.taken[i]) << "chunk " << i;
      if (taken) {
        // Moves on only after a taken chunk, so the next one offered has the expected address and
        // its length alone decides.
        at += static_cast<uint32_t>(c.chunks[i]);
      }
    }
    EXPECT_TRUE(w.Complete());
    std::unique_ptr<ByteBuffer> sink = w.Close();
    ASSERT_TRUE(sink);
    ASSERT_EQ(sink->GetSize(), static_cast<int>(c.length));
    EXPECT_EQ(sink->GetData()[c.length - 1], 0x77);
  }
}

}  // namespace
}  // namespace btd
