# halcyone_area(NAME DIR DEPS ...): one library per source folder, made of the .cpp files found
# directly in DIR. A folder without sources yet becomes an interface library, so the targets that
# depend on it still configure.
function(halcyone_area name dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# halcyone_tests(NAME DIR DEPS ... [ONE_PROCESS SUITE ...] [SLOW PATTERN ...]): one GoogleTest
# program per test folder, each test a CTest test of its own, labelled `unit`. A suite named after
# ONE_PROCESS builds a costly fixture once in its SetUpTestSuite; it runs as the one CTest test
# SUITE, all its tests in one process, so that the fixture is built once per run and not once per
# test. Tests matching a SLOW pattern (GoogleTest's filter syntax) are labelled `slow` instead
# (the discovery passes one label only): `make check` leaves them to `make test`. Every program
# joins the target `unit_tests`.
function(halcyone_tests name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;ONE_PROCESS;SLOW" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(sources)
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
    if(NOT TARGET unit_tests)
      add_custom_target(unit_tests)
    endif()
    add_dependencies(unit_tests ${name})
    set(environment ENVIRONMENT "HALCYONE_BUILD_DIR=${CMAKE_BINARY_DIR}")
    list(TRANSFORM ARG_ONE_PROCESS APPEND ".*" OUTPUT_VARIABLE suites)
    set(excluded ${suites} ${ARG_SLOW})
    set(filter)
    if(excluded)
      list(JOIN excluded ":" excluded)
      set(filter TEST_FILTER "-${excluded}")
    endif()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
      ${filter} PROPERTIES ${environment} LABELS unit)
    if(ARG_SLOW)
      list(JOIN ARG_SLOW ":" slow)
      gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
        TEST_FILTER "${slow}" PROPERTIES ${environment} LABELS slow)
    endif()
    foreach(suite ${ARG_ONE_PROCESS})
      add_test(NAME ${suite} COMMAND ${name} --gtest_filter=${suite}.*
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(${suite} PROPERTIES ${environment} LABELS unit)
    endforeach()
  endif()
endfunction()
