# The SNMP aquirer's settings, session and round.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/snmp_aquirer.cpp)
list(APPEND CORE_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/snmp_aquirer_test.cpp)
