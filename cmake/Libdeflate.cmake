# libdeflate, the chunk coder of twpack and the runtime, as the target tw_libdeflate.
#
# Natively it is Debian's libdeflate-dev. For Win32 it is built here, statically, from
# Debian's source package of the same version (apt-get source into this build tree, once;
# the bootstrap enables the deb-src entry), so twpack and twpack.exe run the same coder and
# write the same bytes.
if(NOT WIN32)
  find_path(TW_LIBDEFLATE_INCLUDE libdeflate.h REQUIRED)
  find_library(TW_LIBDEFLATE_LIBRARY NAMES deflate REQUIRED)
  add_library(tw_libdeflate INTERFACE)
  target_include_directories(tw_libdeflate SYSTEM INTERFACE ${TW_LIBDEFLATE_INCLUDE})
  target_link_libraries(tw_libdeflate INTERFACE ${TW_LIBDEFLATE_LIBRARY})
  return()
endif()

execute_process(COMMAND dpkg-query -W -f=\${source:Version} libdeflate-dev
  OUTPUT_VARIABLE tw_libdeflate_version RESULT_VARIABLE tw_rc ERROR_QUIET)
if(tw_rc OR tw_libdeflate_version STREQUAL "")
  message(FATAL_ERROR "libdeflate-dev is not installed (scripts/bootstrap.sh installs it)")
endif()
set(tw_libdeflate_root ${CMAKE_BINARY_DIR}/libdeflate)
set(tw_libdeflate_stamp ${tw_libdeflate_root}/fetched-${tw_libdeflate_version})
if(NOT EXISTS ${tw_libdeflate_stamp})
  file(REMOVE_RECURSE ${tw_libdeflate_root})
  file(MAKE_DIRECTORY ${tw_libdeflate_root})
  execute_process(COMMAND apt-get source -q --only-source libdeflate=${tw_libdeflate_version}
    WORKING_DIRECTORY ${tw_libdeflate_root}
    OUTPUT_VARIABLE tw_log ERROR_VARIABLE tw_log RESULT_VARIABLE tw_rc)
  if(tw_rc)
    message(FATAL_ERROR "apt-get source libdeflate=${tw_libdeflate_version} failed "
                        "(scripts/bootstrap.sh enables the deb-src entry):\n${tw_log}")
  endif()
  file(WRITE ${tw_libdeflate_stamp} "${tw_log}")
endif()
file(GLOB tw_libdeflate_source LIST_DIRECTORIES true ${tw_libdeflate_root}/libdeflate-*)
list(FILTER tw_libdeflate_source INCLUDE REGEX "/libdeflate-[^/]*$")
list(LENGTH tw_libdeflate_source tw_count)
if(NOT tw_count EQUAL 1 OR NOT EXISTS ${tw_libdeflate_source}/libdeflate.h)
  message(FATAL_ERROR "no unpacked libdeflate source in ${tw_libdeflate_root}; delete that folder to fetch it again")
endif()

# The library's own file list and flags (its Makefile's), without ours: speed matters here
# more than size, and its code is not ours to hold to our warnings. No unwind tables: no
# exception ever passes through its C code, and on PE each table entry would keep its
# function past section garbage collection.
set(s ${tw_libdeflate_source}/lib)
add_library(tw_libdeflate STATIC
  ${s}/deflate_decompress.c ${s}/deflate_compress.c ${s}/utils.c ${s}/x86/cpu_features.c
  ${s}/adler32.c ${s}/zlib_decompress.c ${s}/zlib_compress.c)
set_target_properties(tw_libdeflate PROPERTIES COMPILE_OPTIONS "-O2;-fomit-frame-pointer;-std=c99;-ffunction-sections;-fdata-sections;-fno-asynchronous-unwind-tables"
  C_STANDARD 99)
target_include_directories(tw_libdeflate SYSTEM PUBLIC ${tw_libdeflate_source})
target_compile_definitions(tw_libdeflate PRIVATE _ANSI_SOURCE)
