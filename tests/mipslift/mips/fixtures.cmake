# MIPS fixtures for the recompiler tests, compiled at build time from the C
# sources here. Each fixture and optimisation level gives:
#   <name>_<opt>.o        the object (the decoder is checked on every word)
#   <name>_<opt>.elf      a static executable with the reference runner, for qemu-user
#   <name>_<opt>.bin      the code and read-only data linked at 0x80100000
#   <name>_<opt>.syms     `nm -S` of that image, the functions to recompile
#   <name>_<opt>.elf.syms `nm` of the executable, the functions' addresses there
find_program(MIPS_GCC mips-linux-gnu-gcc)
find_program(MIPS_OBJCOPY mips-linux-gnu-objcopy)
find_program(MIPS_NM mips-linux-gnu-nm)
find_program(MIPS_OBJDUMP mips-linux-gnu-objdump)
find_program(QEMU_MIPS qemu-mips)
find_program(QEMU_MIPSN32 qemu-mipsn32)
if(NOT TARGET tests_mipslift)
  return()
endif()
if(NOT MIPS_GCC OR NOT MIPS_OBJCOPY OR NOT MIPS_NM OR NOT MIPS_OBJDUMP OR NOT QEMU_MIPS OR NOT QEMU_MIPSN32)
  message(FATAL_ERROR "MIPS fixtures need gcc-mips-linux-gnu, binutils-mips-linux-gnu and qemu-user (scripts/setup.sh)")
endif()

set(mips_src ${CMAKE_CURRENT_LIST_DIR})
set(mips_out ${CMAKE_CURRENT_BINARY_DIR}/mipslift_fixtures)
# The console's CPU, big-endian, no PIC. -G0 keeps small data and float
# literals out of gp-relative sections (a mod image has no gp); loop-to-memcpy
# is off because the fixtures link no C library.
set(mips_common -march=vr4300 -mno-abicalls -fno-pic -ffreestanding -fno-builtin -mno-check-zero-division -G0
    -fno-tree-loop-distribute-patterns -fno-stack-protector)
set(mips_abi_o32 -mabi=32 -mgp32 -mfp32)
set(mips_abi_n32 -mabi=n32)

set(mips_outputs)
foreach(abi o32 n32)
  set(runner ${mips_out}/runner_${abi}.o)
  add_custom_command(OUTPUT ${runner}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${mips_out}
    COMMAND ${MIPS_GCC} ${mips_common} ${mips_abi_${abi}} -O1 -c ${mips_src}/runner.c -o ${runner}
    DEPENDS ${mips_src}/runner.c VERBATIM)
  list(APPEND mips_outputs ${runner})
endforeach()

set(mips_fixtures integer:o32 floats:o32 longlong:o32 wide:n32)
foreach(entry IN LISTS mips_fixtures)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 name)
  list(GET parts 1 abi)
  foreach(opt O0 O1 O2)
    set(base ${mips_out}/${name}_${opt})
    set(flags ${mips_common} ${mips_abi_${abi}} -${opt})
    add_custom_command(OUTPUT ${base}.o ${base}.elf ${base}.bin ${base}.syms ${base}.elf.syms
      COMMAND ${MIPS_GCC} ${flags} -c ${mips_src}/${name}.c -o ${base}.o
      COMMAND ${MIPS_GCC} ${flags} -nostdlib -static -Wl,-e,_start ${base}.o ${mips_out}/runner_${abi}.o -o ${base}.elf
      COMMAND ${MIPS_GCC} ${flags} -nostdlib -static -Wl,--build-id=none -Wl,-T,${mips_src}/image.ld ${base}.o -o ${base}.img.elf
      COMMAND ${MIPS_OBJCOPY} -O binary -j .image ${base}.img.elf ${base}.bin
      COMMAND ${MIPS_NM} -S --defined-only ${base}.img.elf > ${base}.syms
      COMMAND ${MIPS_NM} --defined-only ${base}.elf > ${base}.elf.syms
      DEPENDS ${mips_src}/${name}.c ${mips_src}/image.ld ${mips_out}/runner_${abi}.o
      VERBATIM)
    list(APPEND mips_outputs ${base}.o ${base}.elf ${base}.bin ${base}.syms ${base}.elf.syms)
  endforeach()
endforeach()

add_custom_target(mipslift_fixtures DEPENDS ${mips_outputs})
add_dependencies(tests_mipslift mipslift_fixtures)
target_compile_definitions(tests_mipslift PRIVATE
  SKF_MIPS_FIXTURE_DIR="${mips_out}"
  SKF_MIPS_OBJDUMP="${MIPS_OBJDUMP}"
  SKF_QEMU_MIPS="${QEMU_MIPS}"
  SKF_QEMU_MIPSN32="${QEMU_MIPSN32}")
