# Size and safety flags of every build live here, and only here.
add_compile_options(-Wall -Wextra -Werror -Wshadow -Wno-unused-parameter)

if(WIN32)
  # A 32-bit runtime that must start from a bare system: static, stripped, small.
  add_compile_definitions(WINVER=0x0601 _WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)
  add_compile_options(-Os -ffunction-sections -fdata-sections)
  add_link_options(-static -s -Wl,--gc-sections -Wl,--dynamicbase -Wl,--nxcompat)
  # A map file per executable shows what grew.
  set(TW_MAP_FILES ON)
endif()

if(TW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TW_FUZZ needs clang")
  endif()
  # Coverage instrumentation everywhere so the fuzzers see inside the libraries.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(tw_map_file target)
  if(TW_MAP_FILES)
    target_link_options(${target} PRIVATE "-Wl,-Map,$<TARGET_FILE_DIR:${target}>/${target}.map")
  endif()
endfunction()
