# The performance-counter aquirer's counters, query and round.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/perf_aquirer.cpp)
list(APPEND CORE_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/perf_aquirer_test.cpp)
