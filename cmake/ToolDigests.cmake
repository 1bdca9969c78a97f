# Helpers of the scripts (cmake -P) that write sources holding digests of bytes
# cut from an image, taken by the command-line tools rather than our own code.

# skf_file_xxh3(<file> <out> <what>): the XXH3-64 of the file as xxhsum prints
# it, 16 hex digits ("XXH3 (<file>) = <digits>"); stops the build naming
# <what> when the tool fails or prints anything else.
function(skf_file_xxh3 file out what)
  execute_process(COMMAND xxhsum -H3 ${file} OUTPUT_VARIABLE xxh RESULT_VARIABLE xxh_status)
  if(NOT xxh_status EQUAL 0)
    message(FATAL_ERROR "could not take the digest of ${what}")
  endif()
  string(REGEX MATCH "= ([0-9a-f]+)" _ "${xxh}")
  string(LENGTH "${CMAKE_MATCH_1}" xxh_length)
  if(NOT xxh_length EQUAL 16)
    message(FATAL_ERROR "unexpected digest of ${what}: ${xxh}")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

# skf_write_if_changed(<file> <text>): writes the text unless the file holds it
# already, so that an unchanged digest rebuilds nothing.
function(skf_write_if_changed file text)
  set(old "")
  if(EXISTS ${file})
    file(READ ${file} old)
  endif()
  if(NOT "${old}" STREQUAL "${text}")
    file(WRITE ${file} "${text}")
  endif()
endfunction()
