# The LZMA2 coders: the decoder of the runtime and of every reader (tw_lzma2_decoder, the
# LZMA SDK's C decoder from Debian's lzma source package, small and independent of the
# encoder) and twpack's encoder (tw_liblzma: Debian's liblzma-dev natively; for Win32 built
# here, statically, from Debian's xz-utils source package, so twpack.exe writes what twpack
# writes).
include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

tw_debian_source(tw_lzma_sdk lzma "" C/Lzma2Dec.c)
add_library(tw_lzma2_decoder STATIC
  ${tw_lzma_sdk}/C/LzmaDec.c ${tw_lzma_sdk}/C/Lzma2Dec.c ${PROJECT_SOURCE_DIR}/src/package/lzma_sdk_glue.c)
# Its own flags, not ours: not our code to hold to our warnings. No unwind tables: no
# exception passes through C code, and on PE they keep functions past garbage collection.
# Small code: -Os and the SDK's own size option cost 7 % of its speed on 16 MiB of wine's DLLs
# (120 against 130 MB/s natively) for 2 KiB less in setup.exe.
set_target_properties(tw_lzma2_decoder PROPERTIES C_STANDARD 99
  COMPILE_OPTIONS "-Os;-fomit-frame-pointer;-ffunction-sections;-fdata-sections;-fno-asynchronous-unwind-tables;-w")
target_compile_definitions(tw_lzma2_decoder PRIVATE _LZMA_SIZE_OPT)
target_include_directories(tw_lzma2_decoder PRIVATE ${tw_lzma_sdk}/C)

if(NOT WIN32)
  find_path(TW_LIBLZMA_INCLUDE lzma.h REQUIRED)
  find_library(TW_LIBLZMA_LIBRARY NAMES lzma REQUIRED)
  add_library(tw_liblzma INTERFACE)
  target_include_directories(tw_liblzma SYSTEM INTERFACE ${TW_LIBLZMA_INCLUDE})
  target_link_libraries(tw_liblzma INTERFACE ${TW_LIBLZMA_LIBRARY})
  return()
endif()

tw_debian_source(tw_xz_source xz-utils "" src/liblzma/api/lzma.h)
set(BUILD_TESTING OFF)
set(BUILD_SHARED_LIBS OFF)
set(ENABLE_NLS OFF CACHE BOOL "" FORCE)
add_subdirectory(${tw_xz_source} ${CMAKE_BINARY_DIR}/xz EXCLUDE_FROM_ALL)
set_target_properties(liblzma PROPERTIES COMPILE_OPTIONS "-w")
add_library(tw_liblzma INTERFACE)
target_link_libraries(tw_liblzma INTERFACE liblzma)
target_include_directories(tw_liblzma SYSTEM INTERFACE ${tw_xz_source}/src/liblzma/api)
target_compile_definitions(tw_liblzma INTERFACE LZMA_API_STATIC)
