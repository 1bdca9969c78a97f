# Writes the definitions of the accepted ROM's digests for the fixture image,
# taken with the command-line tools: cmake -DIMAGE=<.z64> -DOUTPUT=<.cpp> -P this.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ToolDigests.cmake)
skf_file_xxh3(${IMAGE} xxh ${IMAGE})
execute_process(COMMAND md5sum ${IMAGE} OUTPUT_VARIABLE md5 RESULT_VARIABLE md5_status)
if(NOT md5_status EQUAL 0)
  message(FATAL_ERROR "could not take the digests of ${IMAGE}")
endif()
# "<32 hex digits>  <file>"
string(REGEX MATCH "^([0-9a-f]+)" _ "${md5}")
set(md5 ${CMAKE_MATCH_1})
string(LENGTH "${md5}" md5_length)
if(NOT md5_length EQUAL 32)
  message(FATAL_ERROR "unexpected digest output: ${xxh} ${md5}")
endif()
set(text "// Made at build time from ${IMAGE}.\n#include \"skf/required_rom.hpp\"\n\nnamespace skf {\n\n")
string(APPEND text "const uint64_t required_rom_xxh3 = 0x${xxh}ULL;\nconst char* const required_rom_md5 = \"${md5}\";\n")
string(APPEND text "\n}  // namespace skf\n")
# Only a changed digest rebuilds the executable.
skf_write_if_changed(${OUTPUT} "${text}")
