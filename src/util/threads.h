// Threads, a mutex and a condition: what a bounded work queue needs, and no more. Win32 builds
// them on CreateThread, critical sections and condition variables (so no POSIX thread library
// is linked into the runtime), other systems on the standard library's.
#pragma once

#include <functional>
#include <memory>

namespace tw {

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock();
  void unlock();

 private:
  friend class Condition;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class Lock {
 public:
  explicit Lock(Mutex& m) : m_(m) { m_.lock(); }
  ~Lock() { m_.unlock(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  Mutex& m_;
};

class Condition {
 public:
  Condition();
  ~Condition();
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  // The caller holds m; it is released while waiting and held again on return. A wait may
  // end without a notify: callers test their predicate in a loop.
  void wait(Mutex& m);
  void notifyAll();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A thread that runs body once. join waits for it; a Thread must be joined before it is
// destroyed (the destructor joins one that was not). body must not throw.
class Thread {
 public:
  Thread();
  ~Thread();
  Thread(Thread&&) noexcept;
  Thread& operator=(Thread&&) noexcept;
  // False when the system could not start it (body is then not run).
  bool start(std::function<void()> body);
  void join();
  bool running() const { return impl_ != nullptr; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The processors this process may run on, at least 1.
unsigned processorCount();

}  // namespace tw
