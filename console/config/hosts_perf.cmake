# Host names and addresses, and performance-counter browsing for the wizards.
target_sources(ktconfig PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/host_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/perf_browse.cpp)

kt_add_gtest(hosts_perf_tests LABELS config
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/host_helpers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/perf_browse_test.cpp
  LIBS ktconfig kttest)
