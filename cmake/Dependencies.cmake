# Every outside library, found once here. All come from Debian packages
# installed by scripts/setup.sh.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(LZO2 REQUIRED IMPORTED_TARGET lzo2)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(VULKAN REQUIRED IMPORTED_TARGET vulkan)
pkg_check_modules(SHADERC REQUIRED IMPORTED_TARGET shaderc)
# Direct3D 12 over Vulkan; its headers stay inside vidra/render/d3d12.
pkg_check_modules(VKD3D REQUIRED IMPORTED_TARGET libvkd3d libvkd3d-utils)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(asmjit REQUIRED)   # x86-64 code emission for the live recompiler

# Header-only or awkwardly packaged libraries.
add_library(dep_concurrentqueue INTERFACE)   # #include <concurrentqueue.h>, <blockingconcurrentqueue.h>
target_include_directories(dep_concurrentqueue SYSTEM INTERFACE /usr/include/concurrentqueue)

add_library(dep_stb INTERFACE)
target_include_directories(dep_stb SYSTEM INTERFACE /usr/include/stb)

if(SKF_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(SKF_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
