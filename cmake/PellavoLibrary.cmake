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
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  pellavo_precompile(${name} ${A_PCH})
endfunction()

# pellavo_precompile(<target> <header>)
# Precompiles a header of src/ named through the include path, not by its
# absolute file name, so the compiler cache can share it between checkouts.
function(pellavo_precompile target header)
  file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/src ${header})
  target_precompile_headers(${target} PRIVATE "<${_rel}>")
endfunction()

# pellavo_test(<name> DIRS <dir>... DEPS <target>...)
# One GoogleTest program per subsystem, every test registered with CTest.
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
  target_link_libraries(${name} PRIVATE ${A_DEPS} pellavo_testsupport GTest::gtest GTest::gmock)
  target_precompile_headers(${name} REUSE_FROM pellavo_testsupport)
  # The checked build starts a test program several times slower: give its
  # listing of the tests room (its sanitizer options come from the build's
  # SanitizerOptions.cmake, read by CTest before any test).
  set(_listing 5)
  if(PELLAVO_SANITIZE)
    set(_listing 60)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${_listing}
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
