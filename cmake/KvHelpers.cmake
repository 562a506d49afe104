# kv_library(NAME GLOBS <patterns...> [EXCLUDE <regexes...>] [DEPS <public deps...>] [PRIVATE_DEPS <deps...>])
# A static library over every source matched by GLOBS (relative to the calling
# directory, recursive) minus those matching EXCLUDE; an interface library
# while the globs match nothing yet.
function(kv_library name)
  cmake_parse_arguments(A "" "" "GLOBS;EXCLUDE;DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_GLOBS})
  list(FILTER srcs INCLUDE REGEX "\\.(c|cpp)$")
  foreach(pattern IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${pattern}")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    set_target_properties(${name} PROPERTIES UNITY_BUILD ${KV_UNITY})
    target_include_directories(${name} PUBLIC ${KV_SRC})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${KV_SRC})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# kv_test_suite(NAME GLOBS <patterns...> DEPS <deps...> [LABEL <label>] [SHARDS <n>]
#               [PROPERTIES <name value...>])
# One GoogleTest executable, run whole or as SHARDS processes (kv_test_shards)
# labelled LABEL (default unit), with the given test properties. With
# KV_TEST_EACH each test is also a ctest entry of its own, named as GoogleTest
# names it and labelled `each`: these list what is tested and run one test
# alone (ctest -R); the runs by label leave them out.
function(kv_test_suite name)
  cmake_parse_arguments(A "" "LABEL;SHARDS" "GLOBS;DEPS;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_GLOBS})
  list(FILTER srcs INCLUDE REGEX "\\.cpp$")
  # Sources under a programs/ folder are helper executables, not tests.
  list(FILTER srcs EXCLUDE REGEX "/programs/")
  if(NOT srcs)
    return()
  endif()
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  if(NOT A_SHARDS)
    set(A_SHARDS 1)
  endif()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${KV_UNITY})
  kv_test_code(${name})
  target_include_directories(${name} PRIVATE ${KV_ROOT}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} kv_testing GTest::gtest GTest::gmock GTest::gtest_main)
  kv_test_location(${name} source_dir "${KV_ROOT}")
  kv_test_shards(${name} ${A_SHARDS} LABELS ${A_LABEL} ${A_PROPERTIES})
  set_property(GLOBAL APPEND PROPERTY KV_TEST_PROGRAMS ${name})
  if(KV_TEST_EACH)
    # The names as GoogleTest gives them, without the parameters' printed values.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                         PROPERTIES LABELS each ${A_PROPERTIES})
  endif()
endfunction()

# kv_test_shards(TARGET COUNT <name value...>)
# Registers GoogleTest program TARGET as one ctest entry named TARGET that
# runs all its tests, or as COUNT entries TARGET/shard_K_of_COUNT, each one
# process running every COUNT-th test (GoogleTest's sharding); with the given
# test properties. A process pays its start-up, long under the sanitizers,
# once for all its tests; the output of a failing entry names its failing
# tests. The time-out covers all the tests of an entry.
function(kv_test_shards target count)
  if(count EQUAL 1)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES TIMEOUT 300 ${ARGN})
    return()
  endif()
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(test ${target}/shard_${number}_of_${count})
    add_test(NAME ${test} COMMAND ${target})
    set_tests_properties(${test} PROPERTIES TIMEOUT 300 ${ARGN})
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT GTEST_TOTAL_SHARDS=${count} GTEST_SHARD_INDEX=${index})
  endforeach()
endfunction()

# kv_test_code(TARGET)
# Test programs are compiled without optimisation: their own code is a thin
# driver of the optimised libraries, and optimising it only costs build time.
# Their __FILE__ names are relative to the repository, so the compiled objects
# do not depend on where the clone is.
function(kv_test_code target)
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0> -ffile-prefix-map=${KV_ROOT}/=)
endfunction()

# kv_test_program(NAME SUITE <test program> DEPS <libraries...>)
# A helper program, from NAME.cpp, that the tests of SUITE start as a process
# of its own and find at test_locations::NAME(). It may use the tests' own
# helpers (tests/testing).
function(kv_test_program name)
  cmake_parse_arguments(A "" "SUITE" "DEPS" ${ARGN})
  add_executable(${name} ${name}.cpp)
  target_include_directories(${name} PRIVATE ${KV_ROOT}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  if(TARGET ${A_SUITE})
    add_dependencies(${A_SUITE} ${name})
    kv_test_location(${A_SUITE} ${name} $<TARGET_FILE:${name}>)
  endif()
endfunction()

# kv_test_location(TARGET NAME VALUE)
# Gives TARGET `const char* test_locations::NAME()` (tests/testing/locations.hpp)
# answering VALUE, which may hold generator expressions. Absolute paths stay
# out of the compile commands, so cached objects serve every clone.
function(kv_test_location target name value)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_locations/${name}.cpp)
  file(GENERATE OUTPUT ${out} CONTENT "// Generated by CMake.
#include \"testing/locations.hpp\"

const char* test_locations::${name}() { return R\"kv(${value})kv\"; }
")
  target_sources(${target} PRIVATE ${out})
  set_source_files_properties(${out} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${target} PRIVATE ${KV_ROOT}/tests)
endfunction()
