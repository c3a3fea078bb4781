# Host names and addresses, and performance-counter browsing for the wizards.
target_sources(ktconfig PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/host_helpers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/perf_browse.cpp)

kt_add_gtest(hosts_perf_tests LABELS config
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/host_helpers_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/perf_browse_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/test_root.cpp
  LIBS ktconfig)
target_compile_definitions(hosts_perf_tests PRIVATE KT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
