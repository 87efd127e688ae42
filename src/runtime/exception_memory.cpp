// The memory of thrown exceptions, in place of libstdc++'s allocator.
//
// The library's takes the heap and, when the heap refuses, a pool it sets up at start-up,
// behind a mutex of the thread library (2.4 KB of code). These take the heap too and keep a
// reserve of four small slots for an exception thrown when the heap refuses, say the
// std::bad_alloc of a failed allocation; past that the program terminates, as the library's
// does once its pool is spent.
#include <windows.h>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

// The ABI's record in front of a thrown object, as the library lays it out: found where the
// library's own initialiser places it before an object, on a scratch buffer. A rethrown
// exception_ptr's record (__cxa_dependent_exception) is the smaller of the two and gets as
// much room.
size_t headerSize() {
  alignas(16) char scratch[512];
  char* object = scratch + sizeof scratch - 16;
  return object - reinterpret_cast<char*>(__cxxabiv1::__cxa_init_primary_exception(object, nullptr, nullptr));
}

constexpr size_t kSlot = 512;
constexpr int kSlots = 4;
alignas(16) char reserve[kSlots][kSlot];
volatile LONG taken[kSlots];

void* take(size_t size, size_t header) {
  if (void* p = std::malloc(size)) return std::memset(p, 0, header);
  if (size <= kSlot) {
    for (int i = 0; i < kSlots; ++i)
      if (!InterlockedCompareExchange(&taken[i], 1, 0)) return std::memset(reserve[i], 0, kSlot);
  }
  std::terminate();
}

void give(void* p) {
  char* c = static_cast<char*>(p);
  if (c >= reserve[0] && c < reserve[0] + sizeof reserve) {
    InterlockedExchange(&taken[(c - reserve[0]) / kSlot], 0);
    return;
  }
  std::free(p);
}

}  // namespace

namespace __cxxabiv1 {

extern "C" void* __cxa_allocate_exception(size_t thrown) noexcept {
  size_t header = headerSize();
  return static_cast<char*>(take(header + thrown, header)) + header;
}

extern "C" void __cxa_free_exception(void* thrown) noexcept { give(static_cast<char*>(thrown) - headerSize()); }

extern "C" __cxa_dependent_exception* __cxa_allocate_dependent_exception() noexcept {
  size_t header = headerSize();
  return static_cast<__cxa_dependent_exception*>(take(header, header));
}

extern "C" void __cxa_free_dependent_exception(__cxa_dependent_exception* e) noexcept { give(e); }

}  // namespace __cxxabiv1
