// One setup at a time on a machine: a named mutex in the Global namespace, so setups started
// in other sessions (another user, a service account) see it too.
#pragma once

#include <string>

namespace tw {

// The name every setup.exe holds while it runs.
extern const char kSetupMutexName[];

class SingleInstance {
 public:
  // Tries to take the mutex without waiting. A mutex left by a setup that died counts as free.
  // One made by another account that this one may not open counts as taken: that is another
  // setup running. On systems without session namespaces the name is used without "Global\".
  explicit SingleInstance(const std::string& name = kSetupMutexName);
  // Releases the mutex; must run on the thread that made the object (mutexes belong to threads).
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this object holds the mutex; false when another setup does.
  bool acquired() const { return acquired_; }

 private:
  void* handle_ = nullptr;
  bool acquired_ = false;
};

}  // namespace tw
