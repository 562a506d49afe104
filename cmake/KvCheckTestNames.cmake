# Fails when a parameterised test of the given GoogleTest programs is named
# by its index alone (Suite.Test/0, /1, ...): such a name says nothing of
# what the case tests. Each instantiation names its cases after what they
# hold, with a name generator.
# Usage: cmake -DPROGRAMS=<program;program...> -P KvCheckTestNames.cmake

if(NOT PROGRAMS)
  message(FATAL_ERROR "no test programs given (-DPROGRAMS=...)")
endif()

set(unnamed "")
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${program}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests ended with ${status}")
  endif()
  # Without the printed parameters (`  Test/x  # GetParam() = ...`), whose
  # brackets and semicolons would split the lines wrongly.
  string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suite "")
  set(groups "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  ([^/]+)/(.+)$")
      # Case names as GoogleTest lists them, in instantiation order.
      string(MAKE_C_IDENTIFIER "${suite}.${CMAKE_MATCH_1}" group)
      if(NOT DEFINED cases_${group})
        list(APPEND groups ${group})
        set(name_${group} "${suite}.${CMAKE_MATCH_1}")
        set(cases_${group} "")
      endif()
      list(APPEND cases_${group} "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  foreach(group IN LISTS groups)
    list(LENGTH cases_${group} count)
    if(count LESS 2)
      continue()
    endif()
    math(EXPR last "${count} - 1")
    set(indices "")
    foreach(index RANGE ${last})
      list(APPEND indices ${index})
    endforeach()
    if("${cases_${group}}" STREQUAL "${indices}")
      list(APPEND unnamed "${name_${group}}")
    endif()
    unset(cases_${group})
  endforeach()
endforeach()

if(unnamed)
  list(JOIN unnamed "\n  " text)
  message(FATAL_ERROR "cases named by their index alone:\n  ${text}")
endif()
