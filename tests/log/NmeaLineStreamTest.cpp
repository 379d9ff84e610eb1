/*
 * Checks that NmeaLineStream yields the same lines, and the same offset past each, whatever its
 * buffer size. SplitWhole works out the expected list from the text in memory, Streamed collects
 * what the stream reads from disk, and the first test compares the two. The second test covers a
 * file with no bytes and a path that does not exist.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "fakes/ScratchFolder.h"
#include "log/NmeaLineStream.h"

namespace btd {
namespace {

using Lines = std::vector<std::pair<std::string, uint64_t>>;  // line and the offset past it

// The lines as the whole text split at LF gives them.
Lines SplitWhole(const std::string& text) {
  Lines out;
  size_t start = 0;
  // A closing LF adds no empty line after it: "\n" gives one empty line with offset 1.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    // A last line without LF has end at text.size(), so the clamp keeps its offset within the
    // text. A CR stays in the line.
    out.emplace_back(text.substr(start, end - start), std::min<uint64_t>(end + 1, text.size()));
    start = end + 1;
  }
  return out;
}

Lines Streamed(const std::u16string& path, size_t bufferSize, bool* failed) {
  NmeaLineStream stream(bufferSize);
  Lines out;
  if (!stream.Open(path.c_str())) {
    *failed = true;
    return out;
  }
  std::string_view line;
  uint64_t end = 0;
  while (stream.Next(&line, &end)) {
    // Copied, so the list holds even if a later Next reuses the memory behind the view.
    out.emplace_back(std::string(line), end);
  }
  *failed = stream.Failed();
  return out;
}

TEST(NmeaLineStream, LinesAcrossBufferEdgesComeOutAsTheWholeTextSplit) {
  testing::ScratchFolder dir;
  std::string longLine(300, 'a');
  longLine[150] = '\r';
  const std::vector<std::pair<const char*, std::string>> texts = {
      {"one line with a line end", "$GPRMC,1\r\n"},
      {"no line end at the end", "$GPRMC,1\r\n$GPGGA,2"},
      {"empty lines", "\n\n\r\n\nx\n\n"},
      {"a line longer than any buffer", "a\n" + longLine + "\n" + longLine},
      {"only a line end", "\n"},
      {"LOG NOW", "LOG NOW\r\n$GPRMC,123519.000,A,4807.0380,N,01131.0000,E,022.4,084.4,230309,,*10\r\n"},
  };
  for (const auto& [what, text] : texts) {
    dir.WriteFile("t.txt", text);
    const Lines expected = SplitWhole(text);
    for (size_t bufferSize :
         {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, NmeaLineStream::kDefaultBufferSize}) {
      // Starts as true, so the check below passes only if Streamed sets it to false.
      bool failed = true;
      EXPECT_EQ(Streamed(dir.Wide("t.txt"), bufferSize, &failed), expected) << what << ", buffer " << bufferSize;
      EXPECT_FALSE(failed) << what;
    }
  }
}

TEST(NmeaLineStream, EmptyAndMissingFiles) {
  testing::ScratchFolder dir;
  dir.WriteFile("empty.txt", "");
  NmeaLineStream empty;
  ASSERT_TRUE(empty.Open(dir.Wide("empty.txt").c_str()));
  EXPECT_EQ(empty.GetSize(), 0u);
  std::string_view line;
  uint64_t end = 0;
  EXPECT_FALSE(empty.Next(&line, &end));
  EXPECT_FALSE(empty.Failed());
  NmeaLineStream missing;
  EXPECT_FALSE(missing.Open(dir.Wide("missing.txt").c_str()));
  EXPECT_FALSE(missing.Next(&line, &end));
}

}  // namespace
}  // namespace btd
