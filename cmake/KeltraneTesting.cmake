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
      PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300 ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${ARG_LABELS}" TIMEOUT 300)
  endif()
endfunction()
