# Host names and local addresses (IP Helper and name look-ups stand-in), and
# ICMP echo (the ICMP helper library stand-in).
list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/net.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net_icmp.cpp)
list(APPEND PLATFORM_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_test.cpp)
