#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/OrderedPipeline.h"

namespace btd {
namespace {

struct Piece {
  int number = 0;
  std::string text;
};

// Batches come back in the order they went in, each worked once, however long each one takes and
// however many threads work; no more than the window are ever out.
TEST(OrderedPipeline, BatchesComeBackInTheirOrderWithinTheWindow) {
  for (const unsigned threads : {0u, 1u, 3u}) {
    std::atomic<int> worked{0};
    OrderedPipeline<Piece> pipeline(threads, 4, [&](Piece& p) {
      // Later batches often finish first.
      std::this_thread::sleep_for(std::chrono::microseconds((7 - p.number % 7) * 150));
      p.text = "#" + std::to_string(p.number);
      ++worked;
    });
    std::vector<std::string> got;
    size_t mostOut = 0, out = 0;
    for (int i = 0; i < 60; ++i) {
      if (pipeline.Full()) {
        got.push_back(pipeline.PopOldest()->text);
        --out;
      }
      auto p = std::make_unique<Piece>();
      p->number = i;
      pipeline.Push(std::move(p));
      mostOut = std::max(mostOut, ++out);
    }
    while (!pipeline.Empty()) {
      got.push_back(pipeline.PopOldest()->text);
    }
    EXPECT_EQ(pipeline.PopOldest(), nullptr);
    ASSERT_EQ(got.size(), 60u) << threads;
    for (int i = 0; i < 60; ++i) {
      EXPECT_EQ(got[i], "#" + std::to_string(i)) << threads;
    }
    EXPECT_EQ(worked.load(), 60) << threads;
    EXPECT_LE(mostOut, 4u) << threads;
  }
}

// What the work throws reaches the caller with its batch's turn; a pipeline dropped with batches
// still out waits for the work under way and drops the rest.
TEST(OrderedPipeline, AFailedBatchThrowsInItsTurnAndDroppingWaits) {
  for (const unsigned threads : {0u, 2u}) {
    OrderedPipeline<Piece> pipeline(threads, 8, [](Piece& p) {
      if (p.number == 2) {
        throw std::runtime_error("no room");
      }
      p.text = "ok";
    });
    for (int i = 0; i < 4; ++i) {
      auto p = std::make_unique<Piece>();
      p->number = i;
      pipeline.Push(std::move(p));
    }
    EXPECT_EQ(pipeline.PopOldest()->text, "ok");
    EXPECT_EQ(pipeline.PopOldest()->text, "ok");
    EXPECT_THROW(pipeline.PopOldest(), std::runtime_error);
    EXPECT_EQ(pipeline.PopOldest()->text, "ok");
  }
  std::atomic<int> started{0}, finished{0};
  {
    OrderedPipeline<Piece> pipeline(2, 16, [&](Piece& p) {
      ++started;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      p.text = "late";
      ++finished;
    });
    for (int i = 0; i < 16; ++i) {
      pipeline.Push(std::make_unique<Piece>());
    }
    while (started.load() == 0) {
      std::this_thread::yield();  // some work under way when the pipeline goes
    }
  }
  // The work under way was waited for; what was still queued was dropped, not started later.
  EXPECT_EQ(started.load(), finished.load());
  const int atEnd = started.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(started.load(), atEnd);
}

}  // namespace
}  // namespace btd
