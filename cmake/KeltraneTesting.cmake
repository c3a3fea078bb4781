find_package(GTest REQUIRED)
include(GoogleTest)

# The mark of a test run: every test, and so every program a test starts,
# runs with KELTRANE_TEST_RUN set to the build folder, a colon, the mark of
# the ctest invocation that runs it (its pid and start, given by
# cmake/test_run_id.cmake when ctest reads the tests) and the value ctest
# itself was started with (`make test` gives each run one too). The suite's
# cleanup (tests/no_program_left.py) ends only the programs that carry its
# own mark: a person's `make run`, other builds' tests and other ctest runs,
# in this build folder too, are never touched.
set(KT_TEST_RUN_MARK "KELTRANE_TEST_RUN=string_prepend:${CMAKE_BINARY_DIR}:")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
  ${CMAKE_CURRENT_LIST_DIR}/test_run_id.cmake)

# The home folder's own settings of a test: what the desktop libraries keep
# per user (the file dialog's recent folders in QtProject.conf, font caches)
# and the store of a program that runs without a root go to the build
# folder, never into the home of the person running the suite.
set(KT_TEST_HOME "${CMAKE_BINARY_DIR}/test-home")
set(KT_TEST_HOME_ENVIRONMENT "XDG_CONFIG_HOME=${KT_TEST_HOME}/config" "XDG_DATA_HOME=${KT_TEST_HOME}/share"
  "XDG_CACHE_HOME=${KT_TEST_HOME}/cache")

# Every test program links this: started by hand (outside ctest) it runs on
# the build folder's stray root, as under ctest, never on the operator's own
# store (tests/stray_root.cpp).
# It also fails a test in which any program, the test's own included, wrote
# to the store outside a person's edit on its interface thread
# (tests/edits_rule_check.cpp), and a case that dies of a fault signal
# writes its stack to stderr (tests/crash_stack.cpp).
add_library(kt_stray_root OBJECT ${CMAKE_CURRENT_LIST_DIR}/../tests/stray_root.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/edits_rule_check.cpp ${CMAKE_CURRENT_LIST_DIR}/../tests/crash_stack.cpp)
target_compile_definitions(kt_stray_root PRIVATE KT_STRAY_ROOT="${CMAKE_BINARY_DIR}/test-stray-root"
  KT_TEST_FAULTS_BASE="${CMAKE_BINARY_DIR}/test-faults")
target_link_libraries(kt_stray_root PRIVATE GTest::gtest)

# kt_add_gtest(<name> LABELS <label...> SOURCES <file...> LIBS <target...>
#              [ENVIRONMENT <VAR=value>])
# Builds one GoogleTest program and registers each of its cases with CTest,
# so `ctest -j` spreads them over the cores and `ctest -L <label>` picks a
# subsystem. ENVIRONMENT sets one variable for every case (the Qt tests run
# with QT_QPA_PLATFORM=offscreen).
function(kt_add_gtest name)
  cmake_parse_arguments(ARG "" "ENVIRONMENT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kt_stray_root GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # Labels and environment are set by a file of their own, read after the
  # discovered cases: a list passed through the discovery's PROPERTIES is
  # split into separate words there, and the words after the first are taken
  # as property names. Every case starts with KELTRANE_ROOT in the build
  # folder, so whatever a test touches outside its own temporary root lands
  # there and never in the operator's own store.
  set(environment "KELTRANE_ROOT=${CMAKE_BINARY_DIR}/test-stray-root" ${KT_TEST_HOME_ENVIRONMENT} ${ARG_ENVIRONMENT})
  set(properties_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${properties_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\" ENVIRONMENT \"${environment}\"\n"
    "    ENVIRONMENT_MODIFICATION \"${KT_TEST_RUN_MARK}\" FIXTURES_REQUIRED kt_suite)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${properties_file}")
endfunction()

# kt_in_suite(): every test of the calling folder so far (add_test) is part
# of the suite: it carries the run's mark, and after the suite (or any part
# of it ctest runs), the test no_program_left checks that no program they
# started still runs. Called at the end of each folder that adds tests with
# add_test; kt_add_gtest's cases join by themselves.
function(kt_in_suite)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    set_property(TEST ${test} PROPERTY ENVIRONMENT_MODIFICATION "${KT_TEST_RUN_MARK}")
    # The test home's folders, where the test names none of its own.
    get_property(own TEST ${test} PROPERTY ENVIRONMENT)
    foreach(variable IN LISTS KT_TEST_HOME_ENVIRONMENT)
      string(REGEX REPLACE "=.*" "" name "${variable}")
      if(NOT own MATCHES "(^|;)${name}=")
        set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "${variable}")
      endif()
    endforeach()
    if(NOT test STREQUAL "no_program_left")
      set_property(TEST ${test} APPEND PROPERTY FIXTURES_REQUIRED kt_suite)
    endif()
  endforeach()
endfunction()
