// The library's throw points (std::__throw_length_error and its kin, called by the inline
// parts of std::string, std::vector and the other containers), in place of libstdc++'s.
//
// libstdc++ throws std::length_error, std::out_of_range and the other std::logic_error and
// std::runtime_error kinds from them, and building any of those links the library's old
// copy-on-write string with its exception classes (some 50 KB). These throw LibraryError, a
// std::exception with the library's own message, formatted the same way. A program that
// links them catches those failures as std::exception, never by their standard kind; the
// kinds without a message (std::bad_alloc, std::bad_cast...) are thrown as they are.
#include <bits/functexcept.h>

#include <cstdarg>
#include <cstddef>
#include <exception>
#include <new>
#include <typeinfo>

namespace {

class LibraryError : public std::exception {
 public:
  explicit LibraryError(const char* what) { append(what); }
  LibraryError(const char* format, va_list args);
  const char* what() const noexcept override { return text_; }

 private:
  void append(const char* s) {
    while (*s && length_ + 1 < sizeof text_) text_[length_++] = *s++;
    text_[length_] = '\0';
  }
  void appendUnsigned(unsigned long long v) {
    char digits[24];
    char* p = digits + sizeof digits;
    *--p = '\0';
    do {
      *--p = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v);
    append(p);
  }

  char text_[256] = {};
  size_t length_ = 0;
};

// The conversions the library's messages use: %s, %zu, %lu, %u, %d and %%.
LibraryError::LibraryError(const char* format, va_list args) {
  for (const char* p = format; *p; ++p) {
    char one[2] = {*p, '\0'};
    if (*p != '%') {
      append(one);
      continue;
    }
    ++p;
    if (*p == 'z' || *p == 'l') {
      bool isSize = *p == 'z';
      ++p;
      if (*p != 'u') break;
      appendUnsigned(isSize ? va_arg(args, size_t) : va_arg(args, unsigned long));
    } else if (*p == 'u') {
      appendUnsigned(va_arg(args, unsigned));
    } else if (*p == 'd') {
      int v = va_arg(args, int);
      if (v < 0) append("-");
      appendUnsigned(v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
    } else if (*p == 's') {
      append(va_arg(args, const char*));
    } else if (*p == '%') {
      append("%");
    } else {
      break;  // a conversion the library does not use: the message ends here
    }
  }
}

}  // namespace

namespace std {

void __throw_bad_exception() { throw bad_exception(); }
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_logic_error(const char* what) { throw LibraryError(what); }
void __throw_domain_error(const char* what) { throw LibraryError(what); }
void __throw_invalid_argument(const char* what) { throw LibraryError(what); }
void __throw_length_error(const char* what) { throw LibraryError(what); }
void __throw_out_of_range(const char* what) { throw LibraryError(what); }
void __throw_runtime_error(const char* what) { throw LibraryError(what); }
void __throw_range_error(const char* what) { throw LibraryError(what); }
void __throw_overflow_error(const char* what) { throw LibraryError(what); }
void __throw_underflow_error(const char* what) { throw LibraryError(what); }

void __throw_out_of_range_fmt(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LibraryError error(format, args);
  va_end(args);
  throw error;
}

}  // namespace std
