#pragma once
// Work done on a few worker threads while the caller fills the next batch, handed back in the order
// the batches went in: a writer formats rows beside the walk that gathers them and still writes them
// in file order. At most `window` batches are out at once, so what they hold stays bounded; the
// caller takes the oldest back before handing in one more.
//
// The work must touch nothing but its batch and what stays constant while the pipeline lives.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace btd {

template <class Batch>
class OrderedPipeline {
 public:
  using Work = std::function<void(Batch&)>;

  // With no threads the work is done at once, in Push.
  OrderedPipeline(unsigned threads, size_t window, Work work)
      : work_(std::move(work)), window_(window < 1 ? 1 : window) {
    for (unsigned i = 0; i < threads; ++i) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error&) {
        break;  // fewer workers, or the work done in Push
      }
    }
  }

  // Batches still out are finished or dropped, never handed back.
  ~OrderedPipeline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      todo_.clear();
    }
    wake_.notify_all();
    for (std::thread& t : threads_) {
      t.join();
    }
  }

  OrderedPipeline(const OrderedPipeline&) = delete;
  OrderedPipeline& operator=(const OrderedPipeline&) = delete;

  // True when the caller must take the oldest back before handing in another.
  bool Full() const { return out_.size() >= window_; }
  bool Empty() const { return out_.empty(); }

  void Push(std::unique_ptr<Batch> batch) {
    auto slot = std::make_unique<Slot>();
    slot->batch = std::move(batch);
    Slot* s = slot.get();
    if (threads_.empty()) {
      Run(*s);
      out_.push_back(std::move(slot));
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      out_.push_back(std::move(slot));
      todo_.push_back(s);
    }
    wake_.notify_one();
  }

  // The oldest batch handed in, once its work is done; null when none is out. What the work threw
  // is thrown here.
  std::unique_ptr<Batch> PopOldest() {
    if (out_.empty()) {
      return nullptr;
    }
    Slot& front = *out_.front();
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [&] { return front.done; });
    }
    std::unique_ptr<Slot> slot = std::move(out_.front());
    out_.pop_front();
    if (slot->error) {
      std::rethrow_exception(slot->error);
    }
    return std::move(slot->batch);
  }

  // A worker count for work beside one busy thread: up to three, none on a single core.
  static unsigned DefaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : (cores - 1 < 3 ? cores - 1 : 3);
  }

 private:
  struct Slot {
    std::unique_ptr<Batch> batch;
    std::exception_ptr error;
    bool done = false;  // under mutex_ once threads run
  };

  std::exception_ptr Attempt(Batch& batch) {
    try {
      work_(batch);
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  void Run(Slot& slot) {
    slot.error = Attempt(*slot.batch);
    slot.done = true;
  }

  void Serve() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || !todo_.empty(); });
      if (todo_.empty()) {
        return;
      }
      Slot* slot = todo_.front();
      todo_.pop_front();
      lock.unlock();
      std::exception_ptr error = Attempt(*slot->batch);
      lock.lock();
      slot->error = error;
      slot->done = true;
      done_.notify_all();
    }
  }

  Work work_;
  size_t window_;
  std::deque<std::unique_ptr<Slot>> out_;  // the caller's alone: in the order handed in
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Slot*> todo_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace btd
