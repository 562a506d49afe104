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
    target_include_directories(${name} PUBLIC ${KV_SRC})
    target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${KV_SRC})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# kv_test_suite(NAME GLOBS <patterns...> DEPS <deps...> [LABEL <label>])
# One GoogleTest executable; each test becomes a ctest entry.
function(kv_test_suite name)
  cmake_parse_arguments(A "" "LABEL" "GLOBS;DEPS" ${ARGN})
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
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${KV_ROOT}/tests)
  target_link_libraries(${name} PRIVATE ${A_DEPS} kv_testing GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    KV_TESTDATA_DIR="${KV_ROOT}/../shared/testdata"
    KV_SOURCE_DIR="${KV_ROOT}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS ${A_LABEL})
endfunction()
