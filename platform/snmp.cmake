# SNMP manager sessions over net-snmp (Windows SNMP Management API stand-in).
pkg_check_modules(NETSNMP REQUIRED IMPORTED_TARGET GLOBAL netsnmp)

add_library(platform_snmp SHARED
  ${CMAKE_CURRENT_LIST_DIR}/snmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snmp_netsnmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/snmp_ber.cpp)
set_target_properties(platform_snmp PROPERTIES OUTPUT_NAME KeltranePlatformSnmp)
target_include_directories(platform_snmp PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_snmp PRIVATE platform_base PkgConfig::NETSNMP)

target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/snmp_test.cpp ${CMAKE_CURRENT_LIST_DIR}/snmp_ber_test.cpp)
target_link_libraries(platform_tests PRIVATE platform_snmp)
