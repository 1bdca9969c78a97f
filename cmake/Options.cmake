# Build options and compiler flags shared by every target.

option(SKF_BUILD_TESTS "Build the test suite" ON)
option(SKF_BUILD_BENCH "Build the benchmarks" ON)
option(SKF_BUILD_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(SKF_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

# The ROM image the game entry expects. These belong to one specific image of
# the game that is not part of this repository; set them for your image:
#   cmake --preset release -DSKF_ROM_XXH3=0x... -DSKF_ROM_MD5=...
# Left at zero, the build has no digest: it takes an image whose header names
# the game, the USA region and revision 1.0, and says so when it stores one.
set(SKF_ROM_XXH3 "0x0000000000000000" CACHE STRING "Expected XXH3-64 digest (seed 0) of the big-endian ROM image")
set(SKF_ROM_MD5 "00000000000000000000000000000000" CACHE STRING "MD5 digest (32 lower-case hex digits) of the required ROM image")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra)

# Debug sections are written compressed: the test and benchmark programs each
# link most of the project, and with plain debug sections one sanitizer build
# takes over ten gigabytes of disk.
add_compile_options(-gz)
add_link_options(-gz)

if(SKF_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Translated game code: no float contraction, no fast math, the dynamic
# rounding mode honoured (the guest FCSR is the host mode), every function kept
# as its own entry (mods overwrite function entries with a jump).
# The last two are GCC's; clang folds identical code only at link time, which
# the game code's link does not ask for.
set(SKF_GAME_CODE_FLAGS -ffp-contract=off -fno-fast-math -frounding-math
    $<$<CXX_COMPILER_ID:GNU>:-fno-ipa-icf> $<$<CXX_COMPILER_ID:GNU>:-fno-inline-functions-called-once>)
