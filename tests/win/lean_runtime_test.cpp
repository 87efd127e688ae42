// The stand-ins of src/runtime, linked into this test as into setup.exe: the library's throw
// points, static-local guards and per-thread exception state from several threads, the
// unwinder's run-once and mutexes (GoogleTest brings the thread library, whose pthread
// functions take the place of ours here, so ours are called by their own names), and the
// checksums inside zlib's inflate, the memory of thrown exceptions and the C frames' personality
// routine.
#include <windows.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/thread_support.h"
#include "util/error.h"

// The cases below expect *cleaned to go from 0 to 1 when call throws and to 101 when it returns,
// so a clean-up that is missed or run twice shows in the number.
extern "C" void twCallThroughCleanup(void (*call)(), int* cleaned);

namespace tw {
namespace {

// What one thread is given. It borrows body and go, which stay valid because onThreads waits for
// its threads before it returns.
struct ThreadStart {
  const std::function<void(int)>* body;
  int index;
  HANDLE go;
};

DWORD WINAPI runThread(void* p) {
  auto* s = static_cast<ThreadStart*>(p);
  WaitForSingleObject(s->go, INFINITE);
  (*s->body)(s->index);
  return 0;
}

// Runs body on count threads that start together; returns when all have ended.
void onThreads(int count, const std::function<void(int)>& body) {
  // A manual-reset event (the TRUE), so one SetEvent releases all waiting threads and also one
  // that gets to its wait later; an auto-reset event would let a single thread through.
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::vector<std::unique_ptr<ThreadStart>> starts;
  std::vector<HANDLE> threads;
  for (int i = 0; i < count; ++i) {
    // Held by pointer because the thread keeps the address of its record while the vector still
    // grows and moves its elements.
    starts.push_back(std::make_unique<ThreadStart>(ThreadStart{&body, i, go}));
    threads.push_back(CreateThread(nullptr, 0, runThread, starts.back().get(), 0, nullptr));
    ASSERT_NE(threads.back(), nullptr);
  }
  SetEvent(go);
  // This wait keeps the callers' locals, captured by reference in body, alive for the threads. One
  // call takes at most 64 handles; the cases here use 4 and 8.
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, INFINITE);
  for (HANDLE t : threads) CloseHandle(t);
  CloseHandle(go);
}

// Turns an outcome into text, so a table can hold thrown and not-thrown cases alike. An exception
// not derived from std::exception passes through to the caller.
std::string whatOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST(LeanRuntime, LibraryThrowPointsKeepTheLibrarysMessages) {
  struct Case {
    const char* name;
    std::function<void()> action;
    const char* expected;
  };
  const Case cases[] = {
      {"substr", [] { (void)std::string("abc").substr(5); },
       "basic_string::substr: __pos (which is 5) > this->size() (which is 3)"},
      {"string at", [] { (void)std::string("ab").at(2); },
       "basic_string::at: __n (which is 2) >= this->size() (which is 2)"},
      {"vector at", [] { (void)std::vector<int>(2).at(7); },
       "vector::_M_range_check: __n (which is 7) >= this->size() (which is 2)"},
      {"string reserve", [] { std::string s; s.reserve(s.max_size() + 1); }, "basic_string::_M_create"},
      {"vector reserve", [] { std::vector<int> v; v.reserve(v.max_size() + 1); }, "vector::reserve"},
      {"null string",
       [] {
         // The volatile pointer keeps the compiler from seeing the null, so the library's check is
         // reached at run time.
         const char* volatile none = nullptr;
         std::string s(none);
       },
       "basic_string: construction from null is not valid"},
  };
  for (const Case& c : cases) EXPECT_EQ(whatOf(c.action), c.expected) << c.name;
}

TEST(LeanRuntime, KindsWithoutAMessageAreThrownAsTheyAre) {
  // With a 32-bit size_t this asks for 2^31 bytes, which size_t holds but PTRDIFF_MAX does not;
  // the next line asks for 2^32, which overflows size_t and gets the other kind.
  EXPECT_THROW((void)std::allocator<int>().allocate(PTRDIFF_MAX / sizeof(int) + 1), std::bad_alloc);
  EXPECT_THROW((void)std::allocator<int>().allocate(SIZE_MAX / sizeof(int) + 1), std::bad_array_new_length);
}

int constructions = 0;

struct Slow {
  Slow() {
    ++constructions;
    // Keeps the constructor running long enough for the other seven threads to arrive while the
    // static's guard is held.
    Sleep(50);
  }
  int value = 42;
};

Slow& slowOne() {
  static Slow s;
  return s;
}

TEST(LeanRuntime, AStaticIsInitialisedOnceWhileThreadsRaceForIt) {
  std::vector<Slow*> seen(8);
  onThreads(8, [&](int i) { seen[i] = &slowOne(); });
  EXPECT_EQ(constructions, 1);
  for (Slow* s : seen) {
    EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(s->value, 42);
  }
}

int attempts = 0;

int failsOnce() {
  // A throw leaves the static uninitialised, so the next call runs the lambda again: attempts
  // becomes 1 and it throws, then 2 and v is 7.
  static int v = [] {
    if (++attempts == 1) throw Error("first attempt");
    return 7;
  }();
  return v;
}

int inner() {
  static int v = 5;
  return v;
}

int outer() {
  // Takes inner's guard while outer's own is still held, so a guard that could not nest would hang
  // here. The value is 5 * 2 = 10.
  static int v = inner() * 2;
  return v;
}

TEST(LeanRuntime, AStaticWhoseInitialiserThrowsIsTriedAgainAndStaticsNest) {
  EXPECT_EQ(whatOf([] { failsOnce(); }), "first attempt");
  EXPECT_EQ(failsOnce(), 7);
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(outer(), 10);
}

struct CountsUncaught {
  int* seen;
  ~CountsUncaught() { *seen = std::uncaught_exceptions(); }
};

TEST(LeanRuntime, EachThreadHasItsOwnCaughtExceptions) {
  constexpr int kThreads = 4;
  HANDLE holding = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE othersDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  volatile LONG others = kThreads - 1;
  std::vector<std::string> rethrown(kThreads);
  // The -1 marks a slot no thread wrote. Thread 0 never throws an inner exception, so its slot
  // keeps -1 and the checks at the end pass over it.
  std::vector<int> duringUnwind(kThreads, -1);
  std::vector<int> afterwards(kThreads, -1);
  onThreads(kThreads, [&](int i) {
    try {
      try {
        throw Error("thread " + std::to_string(i));
      } catch (const Error&) {
        if (i == 0) {
          // Holds its exception in a catch block while the others throw and catch theirs.
          SetEvent(holding);
          WaitForSingleObject(othersDone, INFINITE);
        } else {
          WaitForSingleObject(holding, INFINITE);
          for (int k = 0; k < 200; ++k) {
            try {
              // Made before the throw so that unwinding destroys it. The outer exception is
              // already caught at that point, hence an expected count of 1 and not 2.
              CountsUncaught counts{&duringUnwind[i]};
              throw Error("inner");
            } catch (const Error&) {
            }
          }
          if (InterlockedDecrement(&others) == 0) SetEvent(othersDone);
        }
        // Rethrows this thread's current exception, which after 200 inner ones must be the outer
        // "thread i" again.
        throw;
      }
    } catch (const std::exception& e) {
      rethrown[i] = e.what();
    }
    afterwards[i] = std::uncaught_exceptions();
  });
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_EQ(rethrown[i], "thread " + std::to_string(i));
    EXPECT_EQ(afterwards[i], 0) << i;
    if (i != 0) {
      EXPECT_EQ(duringUnwind[i], 1) << i;
    }
  }
  CloseHandle(holding);
  CloseHandle(othersDone);
}

// The allocator of thrown objects lays out the ABI's records in front of each: a catch that
// reads the object, an exception_ptr that keeps it past its catch block and a rethrow of it
// (a dependent exception of its own) all find what was thrown, on several threads at once.
struct Large {
  char bytes[5000];
};

TEST(LeanRuntime, ThrownObjectsAndTheirRethrowsKeepWhatWasThrown) {
  constexpr int kThreads = 4;
  std::vector<std::string> seen(kThreads);
  onThreads(kThreads, [&](int i) {
    std::string log;
    for (int round = 0; round < 50; ++round) {
      std::exception_ptr kept;
      try {
        if (round % 3 == 0) throw round;
        if (round % 3 == 1) {
          // The throw copies the object, and unwinding frees this original before the catch block
          // runs, so the later checks read the copy.
          auto large = std::make_unique<Large>();
          std::memset(large->bytes, 'a' + i, sizeof large->bytes);
          throw *large;
        }
        throw Error("round " + std::to_string(round));
      } catch (...) {
        kept = std::current_exception();
      }
      // Two rethrows from the same pointer: the first must leave the object intact for the second.
      for (int again = 0; again < 2; ++again) {
        try {
          std::rethrow_exception(kept);
        } catch (int n) {
          log += n == round ? 'i' : '?';
        } catch (const Large& l) {
          log += l.bytes[0] == 'a' + i && l.bytes[sizeof l.bytes - 1] == 'a' + i ? 'l' : '?';
        } catch (const Error& e) {
          log += e.what() == "round " + std::to_string(round) ? 'e' : '?';
        }
      }
    }
    seen[i] = log;
  });
  std::string expected;
  // Two letters a round, by the kind thrown: rounds 0, 1 and 2 give "iillee".
  for (int round = 0; round < 50; ++round) expected += std::string(2, "ile"[round % 3]);
  for (int i = 0; i < kThreads; ++i) EXPECT_EQ(seen[i], expected) << i;
}

// The C personality routine is the C++ one: an exception passes a C frame and runs its
// clean-up on the way, and a call that returns runs it once too.
TEST(LeanRuntime, AnExceptionPassesACFrameAndRunsItsCleanUp) {
  struct Case {
    void (*call)();
    const char* thrown;
    int cleaned;
  };
  const Case cases[] = {
      {[] { throw Error("through C"); }, "through C", 1},
      {[] {}, "(nothing thrown)", 101},
  };
  for (const Case& c : cases) {
    int cleaned = 0;
    EXPECT_EQ(whatOf([&] { twCallThroughCleanup(c.call, &cleaned); }), c.thrown);
    EXPECT_EQ(cleaned, c.cleaned) << c.thrown;
  }
}

TEST(LeanRuntime, CatchBlocksStillReadTheLastError) {
  DWORD seen = 0;
  try {
    // Set before the throw, because the calls made while throwing and catching may change the
    // thread's last error; it has to be back when the catch block reads it.
    SetLastError(ERROR_DISK_FULL);
    throw Error("disk");
  } catch (const Error&) {
    seen = GetLastError();
  }
  EXPECT_EQ(seen, static_cast<DWORD>(ERROR_DISK_FULL));
}

long onceFlag = 0;  // PTHREAD_ONCE_INIT
volatile LONG onceRuns = 0;
volatile LONG onceDone = 0;

void onceInit() {
  Sleep(50);
  InterlockedIncrement(&onceRuns);
  // Set last, after the sleep, so a caller that returned from runOnce before the function had
  // ended would read 0.
  onceDone = 1;
}

TEST(LeanRuntime, RunOnceRunsItsFunctionOnceAndEveryCallerWaitsForIt) {
  std::vector<int> results(8, -1);
  std::vector<LONG> sawDone(8, 0);
  onThreads(8, [&](int i) {
    results[i] = runOnce(&onceFlag, onceInit);
    sawDone[i] = onceDone;
  });
  EXPECT_EQ(onceRuns, 1);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(results[i], 0);
    EXPECT_EQ(sawDone[i], 1);
  }
}

TEST(LeanRuntime, AMutexKeepsOutEveryOtherThreadAndMayBeTakenAgainByItsOwner) {
  struct Case {
    const char* name;
    intptr_t initial;  // a static initialiser, or what mutexInit leaves
  };
  // The 7 is no mutex value but this table's mark for the case that goes through mutexInit. In the
  // other cases the threads' first locks race on the static initialiser itself.
  const Case cases[] = {{"default", -1}, {"error-checking", -2}, {"recursive", -3}, {"initialised", 7}};
  for (const Case& c : cases) {
    intptr_t mutex = c.initial;
    if (c.initial == 7) {
      EXPECT_EQ(mutexInit(&mutex), 0);
    }
    int counter = 0;
    bool overlapped = false;
    volatile LONG inside = 0;
    onThreads(8, [&](int) {
      for (int k = 0; k < 2000; ++k) {
        mutexLock(&mutex);
        if (InterlockedIncrement(&inside) != 1) overlapped = true;
        // A plain increment on purpose: without exclusion, updates would be lost and the total
        // would miss 8 * 2000 = 16000.
        counter = counter + 1;
        InterlockedDecrement(&inside);
        mutexUnlock(&mutex);
      }
    });
    EXPECT_EQ(counter, 8 * 2000) << c.name;
    EXPECT_FALSE(overlapped) << c.name;
    // The second lock by the same thread must succeed for all four kinds, the error-checking one
    // included, and each lock needs its own unlock.
    EXPECT_EQ(mutexLock(&mutex), 0);
    EXPECT_EQ(mutexLock(&mutex), 0);
    EXPECT_EQ(mutexUnlock(&mutex), 0);
    EXPECT_EQ(mutexUnlock(&mutex), 0);
    EXPECT_EQ(mutexDestroy(&mutex), 0);
    // Destroying leaves the value of the default static initialiser.
    EXPECT_EQ(mutex, -1) << c.name;
  }
}

uLong crcOf(const std::string& s, uLong start = 0) {
  return crc32(start, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size()));
}

TEST(LeanRuntime, Crc32GivesZlibsValues) {
  struct Case {
    const char* text;
    uLong expected;
  };
  const Case cases[] = {
      {"", 0},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) EXPECT_EQ(crcOf(c.text), c.expected) << c.text;
  // A checksum can be continued: the result for "1234" as the start value for "56789" gives that
  // of the whole "123456789".
  EXPECT_EQ(crcOf("56789", crcOf("1234")), 0xCBF43926u);
  // A null buffer asks for the initial value, whatever the start value is.
  EXPECT_EQ(crc32(5, nullptr, 0), 0u);
}

// A gzip member of text, its trailer holding the given CRC-32.
std::string gzipMember(const std::string& text, uint32_t crc) {
  // The length is passed because the header holds zero bytes, at which a plain C string would end.
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);
  z_stream z{};
  // Negative window bits give raw deflate data without zlib's own header and trailer; the gzip
  // ones are added here by hand.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The bound is the worst case, so one deflate call with Z_FINISH can end the stream.
  std::string raw(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(raw.data());
  z.avail_out = static_cast<uInt>(raw.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  raw.resize(z.total_out);
  deflateEnd(&z);
  out += raw;
  // The trailer is the CRC and then the text's length, low byte first: 0xB161191E is appended as
  // 1E 19 61 B1.
  for (uint32_t v : {crc, static_cast<uint32_t>(text.size())})
    for (int k = 0; k < 4; ++k) out += static_cast<char>(v >> (8 * k));
  return out;
}

int inflateGzip(const std::string& member, std::string& text) {
  z_stream z{};
  // Adding 16 makes inflate expect a gzip wrapper, whose trailer it checks.
  EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
  // Room for the one short line used here; a text over 256 bytes would not reach the stream's end
  // in the single call.
  text.assign(256, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  z.avail_in = static_cast<uInt>(member.size());
  z.next_out = reinterpret_cast<Bytef*>(text.data());
  z.avail_out = static_cast<uInt>(text.size());
  int rc = inflate(&z, Z_FINISH);
  text.resize(z.total_out);
  inflateEnd(&z);
  return rc;
}

TEST(LeanRuntime, Adler32GivesZlibsValues) {
  struct Case {
    const char* text;
    uLong expected;
  };
  // As Python's zlib.adler32 gives them.
  const Case cases[] = {{"", 1}, {"Wikipedia", 0x11E60398u}, {"123456789", 0x091E01DEu}};
  for (const Case& c : cases) {
    EXPECT_EQ(adler32(1, reinterpret_cast<const Bytef*>(c.text), static_cast<uInt>(std::strlen(c.text))), c.expected)
        << c.text;
  }
  EXPECT_EQ(adler32(0x091E01DEu, nullptr, 0), 1u);
  const std::string big(100000, '\xff');  // long enough for the sums to wrap many times
  uLong whole = adler32(1, reinterpret_cast<const Bytef*>(big.data()), static_cast<uInt>(big.size()));
  // Cutting the data at 33333 bytes must not change the sum, so the running value has to carry
  // over correctly between calls.
  uLong split = adler32(adler32(1, reinterpret_cast<const Bytef*>(big.data()), 33333),
                        reinterpret_cast<const Bytef*>(big.data()) + 33333, static_cast<uInt>(big.size() - 33333));
  EXPECT_EQ(whole, 0x149A302Cu);
  EXPECT_EQ(split, whole);
}

TEST(LeanRuntime, InflateChecksAGzipTrailerWithIt) {
  // The CRC-32 of the text as Python's zlib.crc32 gives it.
  const std::string text = "gzip streams carry a CRC-32 of their data.\n";
  const uint32_t crc = 0xB161191Eu;
  std::string out;
  EXPECT_EQ(inflateGzip(gzipMember(text, crc), out), Z_STREAM_END);
  EXPECT_EQ(out, text);
  // One flipped bit in the stored CRC, with the data unchanged, must fail: the proof that the
  // trailer is really compared.
  EXPECT_EQ(inflateGzip(gzipMember(text, crc ^ 1), out), Z_DATA_ERROR);
}

}  // namespace
}  // namespace tw
