# Performance counters of this computer (Performance Data Helper stand-in).
list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/perf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/perf_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/perf_status.cpp)
list(APPEND PLATFORM_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/perf_test.cpp)
