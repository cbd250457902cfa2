# GoogleTest: Debian's package for the native build, its sources for the cross build.
include(GoogleTest)

if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
  # The sources' own CMake files define the GTest:: aliases.
else()
  find_package(GTest REQUIRED)
endif()

# drvcheck_add_gtest(<name> SOURCES ... [LIBRARIES ...] [LABELS ...])
# Natively every test case is a CTest test of its own; under Wine the whole program is one
# test, since each start of a Windows program costs Wine a second or so. The timeouts are many
# times what a busy 2-core machine needs (a case well under 2 s, a program under Wine 10 s).
function(drvcheck_add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES;LABELS;ENVIRONMENT")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest GTest::gmock GTest::gtest_main)
  drvcheck_warnings(${name})
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "${arg_ENVIRONMENT}"
      LABELS "wine;${arg_LABELS}"
      TIMEOUT 300)
  else()
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES
      PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}" LABELS "${arg_LABELS}" TIMEOUT 60)
  endif()
endfunction()
