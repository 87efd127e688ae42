// The base of the system's own exceptions: a message, nothing else.
//
// It derives from std::exception directly. std::runtime_error and std::logic_error keep their
// message in the library's old copy-on-write string, and a static MinGW program that builds one
// carries that whole second string implementation (some 40 KB); this class keeps the message
// in the std::string the program uses anyway. Catch it as std::exception or by its own type.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace tw {

class Error : public std::exception {
 public:
  explicit Error(std::string what) : what_(std::move(what)) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

}  // namespace tw
