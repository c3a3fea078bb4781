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

# The test programs are built to be cheap to build: line tables only (a
# failing test's backtrace still names its lines) and no optimisation (their
# own code drives and checks; the work they measure is done by the libraries
# and programs they test, which are built as shipped). The
# headers nearly all of their sources include are compiled once and shared:
# tests/test_pch.h for every test program, tests/test_pch_qt.h for those with
# windows (their sources are compiled position-independent for Qt, which a
# compiled header must match). A source whose options no longer match a
# shared header (a definition the headers read) is told so in a warning and
# built without it.
set(KT_TEST_COMPILE_OPTIONS -O0 -g1 -Wno-error=invalid-pch)
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(kt_test_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/../tests/test_pch_donor.cpp)
set_target_properties(kt_test_pch PROPERTIES POSITION_INDEPENDENT_CODE OFF)
target_compile_options(kt_test_pch PRIVATE -fPIE ${KT_TEST_COMPILE_OPTIONS})
target_link_libraries(kt_test_pch PRIVATE GTest::gtest)
target_precompile_headers(kt_test_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/test_pch.h)
add_library(kt_test_pch_qt OBJECT ${CMAKE_CURRENT_LIST_DIR}/../tests/test_pch_donor.cpp)
target_compile_options(kt_test_pch_qt PRIVATE ${KT_TEST_COMPILE_OPTIONS})
target_link_libraries(kt_test_pch_qt PRIVATE GTest::gtest Qt6::Widgets)
target_precompile_headers(kt_test_pch_qt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/test_pch_qt.h)

# kt_test_links_qt(<target> <var>): sets <var> to WIDGETS when <target> links
# Qt's widgets, directly or through its libraries, to QT when it links Qt
# without them, else to NONE.
function(kt_test_links_qt target var)
  set(found NONE)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item MATCHES "^::@" OR item MATCHES "^\\$<" OR NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6?::Widgets$")
      set(found WIDGETS)
      break()
    elseif(item MATCHES "^Qt6?::")
      set(found QT)
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(NOT imported)
      get_target_property(libs ${item} LINK_LIBRARIES)
      if(libs)
        list(APPEND queue ${libs})
      endif()
    endif()
    get_target_property(libs ${item} INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND queue ${libs})
    endif()
  endwhile()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# Run once every folder has declared its targets (a folder's fragments add
# libraries to its test programs after kt_add_gtest): each test program takes
# the shared headers that match how it is compiled; one that links Qt without
# its widgets keeps its own reading of the headers.
function(kt_share_test_headers)
  get_property(programs GLOBAL PROPERTY KT_GTEST_PROGRAMS)
  foreach(program IN LISTS programs)
    kt_test_links_qt(${program} qt)
    if(qt STREQUAL "WIDGETS")
      target_precompile_headers(${program} REUSE_FROM kt_test_pch_qt)
    elseif(qt STREQUAL "NONE")
      target_precompile_headers(${program} REUSE_FROM kt_test_pch)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kt_share_test_headers)

# kt_add_gtest(<name> LABELS <label...> SOURCES <file...> LIBS <target...>
#              [ENVIRONMENT <VAR=value>] [TIMEOUT <seconds>])
# Builds one GoogleTest program and registers each of its cases with CTest,
# so `ctest -j` spreads them over the cores and `ctest -L <label>` picks a
# subsystem. ENVIRONMENT sets one variable for every case (the Qt tests run
# with QT_QPA_PLATFORM=offscreen). TIMEOUT bounds each case (300 s unless
# given: a case that walks a whole program needs more on a loaded machine).
function(kt_add_gtest name)
  cmake_parse_arguments(ARG "" "ENVIRONMENT;TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} kt_stray_root GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_options(${name} PRIVATE ${KT_TEST_COMPILE_OPTIONS})
  set_property(GLOBAL APPEND PROPERTY KT_GTEST_PROGRAMS ${name})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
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
