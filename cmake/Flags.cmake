# Size and safety flags of every build live here, and only here.
add_compile_options(-Wall -Wextra -Werror -Wshadow -Wno-unused-parameter)

if(WIN32)
  # A 32-bit runtime that must start from a bare system: static, stripped, small.
  add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
  add_compile_options(-Os -ffunction-sections -fdata-sections)
  add_link_options(-static -s -Wl,--gc-sections -Wl,--dynamicbase -Wl,--nxcompat)
  # Objects carry their code twice, as machine code and for link-time optimisation: the shipped
  # programs are optimised whole (tw_program), everything else links the machine code. Mixing
  # the two kinds in one optimised link breaks (binutils 2.40 reports every inline function
  # defined twice), and the tests link GoogleTest, which is built without.
  add_compile_options(-flto -ffat-lto-objects)
  add_link_options(-fno-lto)
  # std::string compiled where it is used, not linked whole from the library (see the header).
  string(APPEND CMAKE_CXX_FLAGS " -include ${CMAKE_CURRENT_LIST_DIR}/implicit_string.h")
  # No run-time type information (typeid, dynamic_cast): nothing needs it, and a catch still
  # finds its type, since the compiler emits what exceptions need. It saves the type records of
  # every polymorphic class and the library's class-hierarchy walkers. In CMAKE_CXX_FLAGS, as
  # above, so that GoogleTest is built the same way.
  string(APPEND CMAKE_CXX_FLAGS " -fno-rtti")
  # -Os folds each class's constructor and destructor variants into one body, but on PE that
  # body is private to every object that uses it, so each kept its own copy of std::string's
  # constructors (38 of the move constructor alone) that no link step merges: 12.8 KB.
  string(APPEND CMAKE_CXX_FLAGS " -fno-declone-ctor-dtor")
  # A map file per executable shows what grew.
  set(TW_MAP_FILES ON)
endif()

if(TW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TW_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(TW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TW_FUZZ needs clang")
  endif()
  # Coverage instrumentation everywhere so the fuzzers see inside the libraries.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# tw_program(TARGET [FULL_RUNTIME | NO_EXCEPTIONS]): TARGET is a program the tree ships or
# runs as a user would (setup.exe, twpack.exe, the uninstaller, the example product).
#
# In the Win32 tree it is optimised whole at link time, for size whatever the build type. On
# PE the linker keeps all of .eh_frame, and each function's unwind entry there keeps that
# function, so section garbage collection drops next to no C++ code; link-time optimisation
# never emits what nothing calls. One partition: GCC 12 crashes partitioning these links.
#
# It links the stand-ins of src/runtime in place of the libraries' pieces. FULL_RUNTIME takes
# only the terminate handler, for a program that needs the library's own exception kinds,
# threads of its own or gzip; NO_EXCEPTIONS takes none, for a program that never throws,
# since they would bring the exception runtime in. It writes a map file.
function(tw_program target)
  cmake_parse_arguments(P "FULL_RUNTIME;NO_EXCEPTIONS" "" "" ${ARGN})
  if(WIN32)
    target_link_options(${target} PRIVATE -Os -flto -flto-partition=one)
    if(NOT P_NO_EXCEPTIONS)
      target_link_libraries(${target} PRIVATE tw_terminate_handler)
    endif()
    if(NOT P_FULL_RUNTIME AND NOT P_NO_EXCEPTIONS)
      target_link_libraries(${target} PRIVATE tw_lean_runtime)
    endif()
  endif()
  tw_map_file(${target})
endfunction()

function(tw_map_file target)
  if(TW_MAP_FILES)
    target_link_options(${target} PRIVATE "-Wl,-Map,${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
  endif()
endfunction()
