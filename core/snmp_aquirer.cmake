# The SNMP aquirer's settings, session and round.
target_sources(KeltraneTarget PRIVATE ${CMAKE_CURRENT_LIST_DIR}/snmp_aquirer.cpp)
target_sources(core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/snmp_aquirer_test.cpp)
# snmp_aquirer.h holds the SNMP facility's session.
target_link_libraries(KeltraneTarget PUBLIC platform_snmp)
