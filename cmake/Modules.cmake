# skf_module(<target> [GAME] SOURCES_DIRS <dir>... INCLUDE_DIRS <dir>... DEPS <target>...)
#   A library target built from every .cpp under the given source folders.
#   GAME marks translated game code, built with the game-code flags.
function(skf_module name)
  cmake_parse_arguments(M "GAME" "" "SOURCE_DIRS;EXCLUDE_SOURCES;INCLUDE_DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS M_SOURCE_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  # Files under a module's folder that belong to another module.
  if(M_EXCLUDE_SOURCES AND srcs)
    list(REMOVE_ITEM srcs ${M_EXCLUDE_SOURCES})
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${name} ${scope} ${M_INCLUDE_DIRS})
  if(M_DEPS)
    target_link_libraries(${name} ${scope} ${M_DEPS})
  endif()
  if(M_PRIVATE_DEPS AND srcs)
    target_link_libraries(${name} PRIVATE ${M_PRIVATE_DEPS})
  endif()
  if(M_GAME AND srcs)
    target_compile_options(${name} PRIVATE ${SKF_GAME_CODE_FLAGS})
  endif()
endfunction()

# skf_layer_check(<target>)
#   Links every object of a module's static library into a small executable
#   with only the module's own dependencies. A call into a module that is not
#   among them (a layer above) is then an undefined reference and fails the
#   build, where the full program would have resolved it silently.
function(skf_layer_check name)
  if(NOT SKF_BUILD_TESTS)
    return()
  endif()
  get_target_property(kind ${name} TYPE)
  if(NOT kind STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  add_executable(${name}_layer_check ${CMAKE_SOURCE_DIR}/cmake/layer_check_main.cpp)
  target_link_libraries(${name}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
endfunction()

# Outside libraries' leaks the sanitizer's leak check ignores (named, explained).
set(SKF_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/tests/lsan.supp)

# skf_test(<target> SOURCE_DIRS <dir>... DEPS <target>... [LABELS <label>...]
#          [WHOLE_PROGRAM_TESTS <regex>])
#   One GoogleTest executable from every .cpp under the folders; each test is
#   registered with CTest and carries every label given. Tests whose names
#   match WHOLE_PROGRAM_TESTS run the whole program and are scheduled as such.
#   Every folder must exist and hold sources, else the configure fails.
function(skf_test name)
  cmake_parse_arguments(T "" "WHOLE_PROGRAM_TESTS" "SOURCE_DIRS;DEPS;LABELS" ${ARGN})
  set(srcs)
  foreach(d IN LISTS T_SOURCE_DIRS)
    # A declared suite that is missing or empty is an error: skipping it would
    # let a whole module go untested without anyone noticing.
    if(NOT IS_DIRECTORY ${d})
      message(FATAL_ERROR "Test folder ${d} of ${name} does not exist")
    endif()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp)
    if(NOT found)
      message(FATAL_ERROR "Test folder ${d} of ${name} holds no .cpp file")
    endif()
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    message(FATAL_ERROR "${name} names no test folder")
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Window tests start through a script that gives each its own X server (see
  # below); discovery reads the launcher from here, so it is set first.
  if("window" IN_LIST T_LABELS)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/with_xvfb.sh)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_TESTS)
  # Discovery hands PROPERTIES on as one flat key/value list, which keeps only
  # the first of several labels; a script read after discovery sets them, and
  # points the leak checker at the project's list of known outside leaks.
  set(props "ENVIRONMENT \"LSAN_OPTIONS=suppressions=${SKF_LSAN_SUPPRESSIONS}\"")
  if(T_LABELS)
    string(APPEND props " LABELS \"${T_LABELS}\"")
  endif()
  # Tests on the CPU Vulkan driver run many at once, each with the driver's
  # threads and the sanitizer's quarantine of freed memory, which the driver's
  # large short-lived allocations fill to its limit: the whole-program runs'
  # settings (tests/support/running_program.cpp) keep each process's memory
  # to what it uses. The pictures do not depend on the driver's thread count.
  if("gpu" IN_LIST T_LABELS)
    string(APPEND props " ENVIRONMENT_MODIFICATION \"ASAN_OPTIONS=path_list_append:quarantine_size_mb=16;LP_NUM_THREADS=set:4\"")
  endif()
  # Window tests capture their screen or send it keys, so each starts with an
  # X server of its own and they can run side by side. The runs of the whole
  # program among them follow the game for minutes under the sanitizers, past
  # the suite's default limit.
  if("window" IN_LIST T_LABELS)
    string(APPEND props " TIMEOUT 900")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${script} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ${props})\nendif()\n")
  # Each whole-program run keeps several cores busy (the game's threads and the
  # CPU driver's): it counts as that many jobs, and it starts first, since the
  # suite waits for the longest of them.
  if(T_WHOLE_PROGRAM_TESTS)
    file(APPEND ${script} "foreach(t IN LISTS ${name}_TESTS)\n"
                          "  if(t MATCHES \"${T_WHOLE_PROGRAM_TESTS}\")\n"
                          "    set_tests_properties(\${t} PROPERTIES PROCESSORS 4 COST 10000)\n"
                          "  endif()\n"
                          "endforeach()\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# skf_bench(<target> SOURCES <file>... DEPS <target>...)
function(skf_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPS} benchmark::benchmark benchmark::benchmark_main)
  # Benchmarks are measured in the release build; the sanitizer build only
  # keeps them compiling and linking, so it leaves out their debug sections.
  if(SKF_SANITIZE)
    target_link_options(${name} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()
