# Run by CTest before the tests (through the include file pellavo_test writes):
# lists the GoogleTest tests of one test program and registers one CTest test
# per test suite, which runs every test of that suite in one process. Starting
# a test program (its libraries, Qt, the sanitizers) costs more than most of
# its tests, so a process per suite, not per test.
#
# In: _exe (the test program), _out (the file of add_test lines written),
# _program (its target name, the tests' label), _listing (seconds the listing
# may take), _per_test (seconds each test may take).
execute_process(COMMAND "${_exe}" --gtest_list_tests
                TIMEOUT ${_listing}
                OUTPUT_VARIABLE _list
                ERROR_VARIABLE _err
                RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  # Listing failed: one test that fails and says why.
  string(REPLACE "]=]" "] =]" _err "${_rc} ${_err}")
  file(WRITE "${_out}"
       "add_test([=[${_program}_NOT_LISTED]=] \"${CMAKE_COMMAND}\" -E echo [=[${_exe} --gtest_list_tests: ${_err}]=])\n"
       "set_tests_properties([=[${_program}_NOT_LISTED]=] PROPERTIES WILL_FAIL TRUE)\n"
       # The next run lists again.
       "file(REMOVE [=[${_out}]=])\n")
  return()
endif()

string(REPLACE ";" "\\;" _list "${_list}")
string(REPLACE "\n" ";" _lines "${_list}")
set(_suites)
set(_suite "")
foreach(_line IN LISTS _lines)
  # Parameterised tests carry a comment: "  # GetParam() = ...".
  string(REGEX REPLACE " *#.*$" "" _line "${_line}")
  if(_line STREQUAL "")
    continue()
  endif()
  if(_line MATCHES "^  ")
    if(_suite STREQUAL "")
      continue()
    endif()
    string(STRIP "${_line}" _test)
    if(NOT _test MATCHES "^DISABLED_")
      math(EXPR _count_${_suite} "${_count_${_suite}}0 / 10 + 1")
    endif()
  elseif(_line MATCHES "^([^ ]+)\\.$")
    set(_suite "${CMAKE_MATCH_1}")
    list(APPEND _suites "${_suite}")
  endif()
endforeach()

set(_content "")
foreach(_suite IN LISTS _suites)
  # A suite named for a type resolution ("FontDpi80/...") runs under it: Qt
  # reads QT_FONT_DPI once, when the program starts.
  set(_env "QT_QPA_PLATFORM=offscreen;PELLAVO_TEST_BOUND=${_per_test}")
  if(_suite MATCHES "FontDpi([0-9]+)")
    string(APPEND _env ";QT_FONT_DPI=${CMAKE_MATCH_1}")
  endif()
  string(APPEND _content
    "add_test([=[${_suite}]=] [=[${_exe}]=] [=[--gtest_filter=${_suite}.*]=])\n"
    "set_tests_properties([=[${_suite}]=] PROPERTIES LABELS [=[${_program}]=] "
    "ENVIRONMENT [=[${_env}]=]")
  if(_suite MATCHES "^DISABLED_" OR NOT _count_${_suite})
    string(APPEND _content " DISABLED TRUE")
  else()
    # Each test has _per_test seconds (the test program's own watchdog stops
    # one that runs past them, naming it); the suite as a whole, what its tests
    # had one by one, up to three tests' time: past that, what hangs is not a
    # test (a suite's set-up, the end of the program) and CTest stops it.
    math(EXPR _timeout "${_count_${_suite}} * ${_per_test}")
    math(EXPR _most "3 * ${_per_test}")
    if(_timeout GREATER _most)
      set(_timeout ${_most})
    endif()
    string(APPEND _content " TIMEOUT ${_timeout}")
  endif()
  string(APPEND _content ")\n")
endforeach()
file(WRITE "${_out}" "${_content}")
