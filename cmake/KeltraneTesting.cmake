find_package(GTest REQUIRED)
include(GoogleTest)

# kt_add_gtest(<name> LABELS <label...> SOURCES <file...> LIBS <target...>
#              [ENVIRONMENT <VAR=value>])
# Builds one GoogleTest program and registers each of its cases with CTest,
# so `ctest -j` spreads them over the cores and `ctest -L <label>` picks a
# subsystem. ENVIRONMENT sets one variable for every case (the Qt tests run
# with QT_QPA_PLATFORM=offscreen).
function(kt_add_gtest name)
  cmake_parse_arguments(ARG "" "ENVIRONMENT" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  if(ARG_ENVIRONMENT)
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300 ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300)
  endif()
  # The labels are set by a file of their own, read after the discovered
  # cases: a list of several labels passed through the discovery's PROPERTIES
  # is split into separate words there, and the words after the first are
  # taken as property names (the cases then lose their other properties).
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}"
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${ARG_LABELS}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()
