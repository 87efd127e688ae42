// The thread layer: natively on the standard library, under Wine on the Win32 API.
#include "util/threads.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace tw {
namespace {

// A bounded queue of numbers, as the decoding workers use the layer: producers wait while it
// is full, consumers while it is empty, and a closed queue lets every consumer go.
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}
  void push(int v) {
    Lock lock(mutex_);
    while (items_.size() >= capacity_) changed_.wait(mutex_);
    items_.push_back(v);
    if (items_.size() > highest_) highest_ = items_.size();
    changed_.notifyAll();
  }
  bool pop(int& v) {
    Lock lock(mutex_);
    while (items_.empty() && !closed_) changed_.wait(mutex_);
    if (items_.empty()) return false;
    v = items_.front();
    items_.pop_front();
    changed_.notifyAll();
    return true;
  }
  void close() {
    Lock lock(mutex_);
    closed_ = true;
    changed_.notifyAll();
  }
  size_t highest() {
    Lock lock(mutex_);
    return highest_;
  }

 private:
  Mutex mutex_;
  Condition changed_;
  std::deque<int> items_;
  size_t capacity_;
  size_t highest_ = 0;
  bool closed_ = false;
};

TEST(ThreadsTest, ProducersAndConsumersShareABoundedQueue) {
  struct Case {
    int producers, consumers;
    size_t capacity;
  };
  for (const Case c : {Case{1, 1, 1}, Case{1, 4, 2}, Case{3, 2, 1}, Case{4, 4, 8}}) {
    SCOPED_TRACE(std::to_string(c.producers) + " producers, " + std::to_string(c.consumers) + " consumers");
    const int each = 2000;
    BoundedQueue queue(c.capacity);
    Mutex sumMutex;
    long long sum = 0;
    long long count = 0;
    std::vector<Thread> consumers(static_cast<size_t>(c.consumers));
    for (Thread& t : consumers) {
      ASSERT_TRUE(t.start([&] {
        int v;
        while (queue.pop(v)) {
          Lock lock(sumMutex);
          sum += v;
          ++count;
        }
      }));
    }
    std::vector<Thread> producers(static_cast<size_t>(c.producers));
    for (int p = 0; p < c.producers; ++p) {
      ASSERT_TRUE(producers[static_cast<size_t>(p)].start([&queue, p] {
        for (int i = 1; i <= each; ++i) queue.push(p * each + i);
      }));
    }
    for (Thread& t : producers) t.join();
    queue.close();
    for (Thread& t : consumers) t.join();
    const long long n = static_cast<long long>(c.producers) * each;
    EXPECT_EQ(count, n);
    EXPECT_EQ(sum, n * (n + 1) / 2);
    EXPECT_LE(queue.highest(), c.capacity);
  }
}

TEST(ThreadsTest, AThreadRunsItsBodyOnceAndJoinsWhenDestroyed) {
  Mutex m;
  int runs = 0;
  {
    Thread t;
    EXPECT_FALSE(t.running());
    ASSERT_TRUE(t.start([&] {
      Lock lock(m);
      ++runs;
    }));
    EXPECT_TRUE(t.running());
    Thread moved(std::move(t));
    EXPECT_FALSE(t.running());
    EXPECT_TRUE(moved.running());
  }  // joined here, not left running past its captures
  EXPECT_EQ(runs, 1);
  Thread again;
  ASSERT_TRUE(again.start([&] { ++runs; }));
  again.join();
  again.join();  // a second join does nothing
  EXPECT_FALSE(again.running());
  EXPECT_EQ(runs, 2);
}

TEST(ThreadsTest, ProcessorsAreCounted) { EXPECT_GE(processorCount(), 1u); }

}  // namespace
}  // namespace tw
