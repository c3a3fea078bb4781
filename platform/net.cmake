# Host names and local addresses (IP Helper and name look-ups stand-in).
list(APPEND PLATFORM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/net.cpp)
list(APPEND PLATFORM_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_test.cpp)
