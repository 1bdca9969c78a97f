# Writes a SPIR-V binary as a C array of its 32-bit words (cmake -P, with SPV,
# HEADER and VARIABLE set), for modules that are not glslang's direct output.
file(READ ${SPV} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR remainder "${length} % 8")
if(length EQUAL 0 OR NOT remainder EQUAL 0)
  message(FATAL_ERROR "${SPV} is not a whole number of 32-bit words")
endif()
# The file is little-endian: each word's bytes come lowest first.
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\4\\3\\2\\1u,\n" words "${hex}")
file(WRITE ${HEADER}.tmp "// Generated from ${SPV}.\nconst uint32_t ${VARIABLE}[] = {\n${words}};\n")
file(RENAME ${HEADER}.tmp ${HEADER})
