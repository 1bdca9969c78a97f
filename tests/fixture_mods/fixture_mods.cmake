# The fixture mods of the mod tests. For the console's CPU: the fixture game's
# two functions and the code mod, each linked into one section with its
# relocations kept (the tests write the mod's symbol file from that ELF). For
# the host: the same mod as offline libraries (API version 1, 2 and none) with
# a helper library they find through RUNPATH $ORIGIN.
find_program(MIPS_GCC mips-linux-gnu-gcc)
if(NOT MIPS_GCC)
  message(FATAL_ERROR "The fixture mods need gcc-mips-linux-gnu (scripts/setup.sh)")
endif()

set(fixture_mods_src ${CMAKE_CURRENT_LIST_DIR})
set(fixture_mods_out ${CMAKE_CURRENT_BINARY_DIR}/fixture_mods)
# Big-endian o32 without PIC or gp-relative data; -fno-toplevel-reorder keeps
# the functions in source order, which the offline mod's mod_func_N relies on.
# Sibling calls are off: the recompiler takes a jump out of a function only
# to a function of the mod, so a call to an import or event must stay a jal.
set(fixture_mips_flags -O2 -march=vr4300 -mabi=32 -mno-abicalls -fno-pic -ffreestanding -fno-builtin -G0
    -fno-stack-protector -fno-toplevel-reorder -fno-optimize-sibling-calls -I${fixture_mods_src})

set(fixture_mips_images)
foreach(entry game:0x8003AE80 code_mod:0x80400000)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 name)
  list(GET parts 1 vram)
  set(out ${fixture_mods_out}/${name}.elf)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fixture_mods_out}
    COMMAND ${MIPS_GCC} ${fixture_mips_flags} -nostdlib -static -Wl,--emit-relocs -Wl,--build-id=none
            -Wl,--defsym,image_vram=${vram} -Wl,-T,${fixture_mods_src}/image.ld -Wl,-e,0 -o ${out}
            ${fixture_mods_src}/${name}.c
    DEPENDS ${fixture_mods_src}/${name}.c ${fixture_mods_src}/image.ld ${fixture_mods_src}/fixture_mod.h VERBATIM)
  list(APPEND fixture_mips_images ${out})
endforeach()
add_custom_target(fixture_mips_images DEPENDS ${fixture_mips_images})

add_library(skf_fixture_mod_helper SHARED ${fixture_mods_src}/mod_helper.cpp)
set_target_properties(skf_fixture_mod_helper PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${fixture_mods_out})
set(fixture_offline_mods)
foreach(entry v1:1 v2:2 none:)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 variant)
  list(LENGTH parts n)
  set(target skf_fixture_offline_${variant})
  add_library(${target} MODULE ${fixture_mods_src}/offline_mod.cpp)
  target_include_directories(${target} PRIVATE ${fixture_mods_src} ${PROJECT_SOURCE_DIR}/libportrt/core/include)
  target_link_libraries(${target} PRIVATE skf_fixture_mod_helper)
  if(n GREATER 1)
    list(GET parts 1 version)
    if(NOT version STREQUAL "")
      target_compile_definitions(${target} PRIVATE FIXTURE_API_VERSION=${version})
    endif()
  endif()
  # Only $ORIGIN: the helper must be found beside the library wherever the
  # test copies the two.
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${fixture_mods_out} PREFIX ""
                        BUILD_WITH_INSTALL_RPATH TRUE INSTALL_RPATH "\$ORIGIN")
  target_link_options(${target} PRIVATE "LINKER:--enable-new-dtags")
  list(APPEND fixture_offline_mods ${target})
endforeach()

# The same offline mod with no run path at all, needing a helper of its own
# that nothing else loads: it is found only because the runtime searches the
# library's folder.
add_library(skf_fixture_plain_helper SHARED ${fixture_mods_src}/mod_helper.cpp)
set_target_properties(skf_fixture_plain_helper PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${fixture_mods_out})
add_library(skf_fixture_offline_plain MODULE ${fixture_mods_src}/offline_mod.cpp)
target_include_directories(skf_fixture_offline_plain PRIVATE ${fixture_mods_src}
                           ${PROJECT_SOURCE_DIR}/libportrt/core/include)
target_link_libraries(skf_fixture_offline_plain PRIVATE skf_fixture_plain_helper)
target_compile_definitions(skf_fixture_offline_plain PRIVATE FIXTURE_API_VERSION=1)
set_target_properties(skf_fixture_offline_plain PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${fixture_mods_out} PREFIX ""
                      SKIP_BUILD_RPATH TRUE)
list(APPEND fixture_offline_mods skf_fixture_offline_plain)

add_custom_target(fixture_mods DEPENDS ${fixture_mips_images})
add_dependencies(fixture_mods ${fixture_offline_mods})
add_dependencies(tests_portrt fixture_mods)
target_compile_definitions(tests_portrt PRIVATE SKF_FIXTURE_MODS_DIR="${fixture_mods_out}")
target_include_directories(tests_portrt PRIVATE ${fixture_mods_src})
