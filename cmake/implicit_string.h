// Forced into every C++ source of the Win32 tree (cmake/Flags.cmake): std::string is compiled
// where it is used instead of being taken from libstdc++'s explicit instantiation, which a
// static program links whole (33 KB, most of it never called). -1 is the library's own value
// for this: it drops the extern template declarations of basic_string and nothing else.
#include <bits/c++config.h>
#undef _GLIBCXX_EXTERN_TEMPLATE
#define _GLIBCXX_EXTERN_TEMPLATE -1
