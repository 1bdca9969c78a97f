# Writes the test build's list of known graphics microcode: the cartridge's
# stand-in, with its text and data digests taken from the image by the
# command-line tools (dd cuts the segment, objcopy reverses every word into
# guest-memory order, xxhsum takes the XXH3-64).
# cmake -DIMAGE=<.z64> -DIDENTITY=<identity file> -DOUTPUT=<.cpp> -DWORK=<dir> -P this.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ToolDigests.cmake)
file(READ ${IDENTITY} identity)
string(STRIP "${identity}" identity)
string(REPLACE " " ";" identity "${identity}")
list(LENGTH identity identity_length)
if(NOT identity_length EQUAL 4)
  message(FATAL_ERROR "unexpected microcode identity: ${identity}")
endif()
list(GET identity 0 text_rom)
list(GET identity 1 text_size)
list(GET identity 2 data_rom)
list(GET identity 3 data_size)

function(segment_digest rom size label out)
  set(cut ${WORK}/microcode_${label}.be)
  set(swapped ${WORK}/microcode_${label}.bin)
  execute_process(COMMAND dd if=${IMAGE} of=${cut} iflag=skip_bytes,count_bytes skip=${rom} count=${size} status=none
                  RESULT_VARIABLE dd_status)
  execute_process(COMMAND objcopy -I binary -O binary --reverse-bytes=4 ${cut} ${swapped} RESULT_VARIABLE swap_status)
  if(NOT dd_status EQUAL 0 OR NOT swap_status EQUAL 0)
    message(FATAL_ERROR "could not take the digest of the microcode ${label} in ${IMAGE}")
  endif()
  file(SIZE ${swapped} taken)
  if(NOT taken EQUAL size)
    message(FATAL_ERROR "unexpected microcode ${label} size: ${taken} bytes")
  endif()
  skf_file_xxh3(${swapped} xxh "the microcode ${label} in ${IMAGE}")
  set(${out} ${xxh} PARENT_SCOPE)
endfunction()

segment_digest(${text_rom} ${text_size} text text_xxh)
segment_digest(${data_rom} ${data_size} data data_xxh)
math(EXPR text_size_hex "${text_size}" OUTPUT_FORMAT HEXADECIMAL)
math(EXPR data_size_hex "${data_size}" OUTPUT_FORMAT HEXADECIMAL)

set(text "// Made at build time from ${IMAGE}.\n#include \"skf/known_microcode.hpp\"\n\nnamespace skf {\n\n")
string(APPEND text "namespace {\nconstexpr KnownMicrocode records[] = {\n")
string(APPEND text "    {\"stand-in of the synthetic cartridge\", ${text_size_hex}, 0x${text_xxh}ULL, ${data_size_hex}, 0x${data_xxh}ULL},\n};\n}  // namespace\n\n")
string(APPEND text "const std::span<const KnownMicrocode> known_microcode = records;\n\n}  // namespace skf\n")
skf_write_if_changed(${OUTPUT} "${text}")
