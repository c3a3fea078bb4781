find_package(GTest REQUIRED)
include(GoogleTest)

# kt_add_gtest(<name> LABELS <label...> SOURCES <file...> LIBS <target...>)
# Builds one GoogleTest program and registers each of its cases with CTest,
# so `ctest -j` spreads them over the cores and `ctest -L <label>` picks a
# subsystem.
function(kt_add_gtest name)
  cmake_parse_arguments(ARG "" "" "LABELS;SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
endfunction()
