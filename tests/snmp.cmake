# A real snmpd on loopback (tests/snmpd_fixture.h, usable by every area's
# tests) and the SNMP layer and aquirer round against it.
add_library(ktsnmpd_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/snmpd_fixture.cpp)
target_include_directories(ktsnmpd_fixture PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ktsnmpd_fixture PUBLIC platform_base kttest)

kt_add_gtest(snmp_tests LABELS snmp
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/snmp_session_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/snmp_aquirer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/snmp_aquirer_thread_test.cpp
  LIBS KeltraneTarget ktsnmpd_fixture kttest)
