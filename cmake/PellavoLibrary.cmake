# pellavo_library(<name> DIRS <dir>... [EXCLUDE <dir>...] [DEPS <target>...] [PCH <header>])
# A static library made of every .cpp/.h under the given folders (recursively,
# less the excluded ones), with the Qt headers it uses precompiled once.
function(pellavo_library name)
  cmake_parse_arguments(A "" "PCH" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(_srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    list(APPEND _srcs ${_found})
  endforeach()
  foreach(x IN LISTS A_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${x}/")
  endforeach()
  if(NOT A_PCH)
    set(A_PCH ${PROJECT_SOURCE_DIR}/src/core/pch.h)
  endif()
  add_library(${name} STATIC ${_srcs})
  set_property(GLOBAL APPEND PROPERTY PELLAVO_LIBRARIES ${name})
  pellavo_unity(${name})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  # Each header is precompiled once, by the first library that names it, and
  # the others use that one.
  string(MAKE_C_IDENTIFIER "${A_PCH}" _key)
  get_property(_first GLOBAL PROPERTY PELLAVO_PCH_${_key})
  if(_first)
    target_precompile_headers(${name} REUSE_FROM ${_first})
  else()
    pellavo_precompile(${name} ${A_PCH})
    set_property(GLOBAL PROPERTY PELLAVO_PCH_${_key} ${name})
  endif()
endfunction()

# pellavo_unity(<target>)
# Compiles the target's .cpp files in unity batches (see PELLAVO_UNITY): no two
# files of a batch declare the same file-local name. The batches are made at
# the end of the folder's CMakeLists.txt, with every source added by then.
function(pellavo_unity target)
  if(NOT PELLAVO_UNITY)
    return()
  endif()
  get_property(_targets DIRECTORY PROPERTY PELLAVO_UNITY_TARGETS)
  if(NOT _targets)
    cmake_language(DEFER CALL pellavo_unity_batches)
  endif()
  set_property(DIRECTORY APPEND PROPERTY PELLAVO_UNITY_TARGETS ${target})
endfunction()

function(pellavo_unity_batches)
  get_property(_targets DIRECTORY PROPERTY PELLAVO_UNITY_TARGETS)
  set(_args)
  set(_every)
  foreach(target IN LISTS _targets)
    get_target_property(_all ${target} SOURCES)
    list(APPEND _args --target ${target})
    foreach(f IN LISTS _all)
      get_source_file_property(_header "${f}" HEADER_FILE_ONLY)
      if(f MATCHES "\\.cpp$" AND NOT _header)
        get_filename_component(f "${f}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
        list(APPEND _args "${f}")
        list(APPEND _every "${f}")
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endforeach()
  execute_process(COMMAND ${PELLAVO_PYTHON} ${PROJECT_SOURCE_DIR}/cmake/unity_groups.py
                          ${PROJECT_BINARY_DIR}/unity_names.json ${PELLAVO_UNITY_BATCH} ${_args}
                  OUTPUT_VARIABLE _groups RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "cmake/unity_groups.py failed")
  endif()
  string(REPLACE "\n" ";" _groups "${_groups}")
  foreach(_line IN LISTS _groups)
    if(_line MATCHES "^#header (.*)$")
      list(APPEND _every "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^([^ ]+) ([0-9]+) (.*)$")
      set_source_files_properties("${CMAKE_MATCH_3}" PROPERTIES UNITY_GROUP ${CMAKE_MATCH_1}_${CMAKE_MATCH_2})
    endif()
  endforeach()
  # A source or a header it includes that changes may now declare a name its
  # batch already has. So does a change to the way the batches are made.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_every}
               ${PROJECT_SOURCE_DIR}/cmake/unity_groups.py)
endfunction()

# pellavo_precompile(<target> <header>)
# Precompiles a header of src/ named through the include path, not by its
# absolute file name, so the compiler cache can share it between checkouts.
function(pellavo_precompile target header)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/src ${header})
  target_precompile_headers(${target} PRIVATE "<${_rel}>")
endfunction()

# pellavo_test(<name> DIRS <dir>... DEPS <target>...)
# One GoogleTest program per subsystem; CTest runs each of its test suites as
# one test (ctest -R <suite>, or ctest -L <program> for a whole program; a
# single test: the program with --gtest_filter=<suite>.<test>).
function(pellavo_test name)
  cmake_parse_arguments(A "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(_srcs)
  foreach(d IN LISTS A_DIRS)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h)
    list(APPEND _srcs ${_found})
  endforeach()
  foreach(x IN LISTS A_EXCLUDE)
    list(FILTER _srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${x}/")
  endforeach()
  add_executable(${name} ${_srcs})
  set_property(GLOBAL APPEND PROPERTY PELLAVO_TEST_PROGRAMS ${name})
  pellavo_unity(${name})
  target_link_libraries(${name} PRIVATE ${A_DEPS} pellavo_testsupport GTest::gtest GTest::gmock)
  target_compile_options(${name} PRIVATE ${PELLAVO_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${name} REUSE_FROM pellavo_testsupport)
  # The suites are listed when CTest starts, after every build of the program.
  # The checked build starts a test program several times slower: give its
  # listing room (its sanitizer options come from the build's
  # SanitizerOptions.cmake, read by CTest before any test).
  # Each test may take 300 s, 600 s in the checked build (see
  # PellavoTestSuites.cmake for the suite's own bound).
  set(_listing 30)
  set(_per_test 300)
  if(PELLAVO_SANITIZE)
    set(_listing 120)
    set(_per_test 600)
  endif()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake CONTENT
"set(_exe [=[$<TARGET_FILE:${name}>]=])
set(_out [=[${_out}]=])
set(_program ${name})
set(_listing ${_listing})
set(_per_test ${_per_test})
if(EXISTS \"\${_exe}\")
  # Listed again after a build of the program, or when the way suites are
  # registered changed.
  if(NOT EXISTS \"\${_out}\" OR \"\${_exe}\" IS_NEWER_THAN \"\${_out}\"
     OR [=[${PROJECT_SOURCE_DIR}/cmake/PellavoTestSuites.cmake]=] IS_NEWER_THAN \"\${_out}\"
     OR [=[${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake]=] IS_NEWER_THAN \"\${_out}\")
    include([=[${PROJECT_SOURCE_DIR}/cmake/PellavoTestSuites.cmake]=])
  endif()
  include(\"\${_out}\")
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
endfunction()

# pellavo_list_libraries(<file>)
# Writes each library's files and the libraries it links, once every library
# of the source tree is declared: what the test that the libraries form no
# circle reads (tests/library_cycles.py).
function(pellavo_list_libraries file)
  get_property(_libraries GLOBAL PROPERTY PELLAVO_LIBRARIES)
  set(_out "")
  foreach(lib IN LISTS _libraries)
    get_target_property(_links ${lib} LINK_LIBRARIES)
    get_target_property(_srcs ${lib} SOURCES)
    string(APPEND _out "library ${lib}\n")
    foreach(l IN LISTS _links)
      if(l MATCHES "^pellavo_")
        string(APPEND _out "links ${l}\n")
      endif()
    endforeach()
    foreach(f IN LISTS _srcs)
      if(f MATCHES "\\.(cpp|h|c)$")
        get_filename_component(f "${f}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}/src")
        string(APPEND _out "file ${f}\n")
      endif()
    endforeach()
  endforeach()
  file(WRITE ${file} "${_out}")
endfunction()
