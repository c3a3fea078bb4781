# SNMP manager sessions over net-snmp (Windows SNMP Management API stand-in).
pkg_check_modules(NETSNMP REQUIRED IMPORTED_TARGET GLOBAL netsnmp)
list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/snmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snmp_netsnmp.cpp)
list(APPEND PLATFORM_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/snmp_test.cpp)
list(APPEND PLATFORM_LIBS PkgConfig::NETSNMP)
