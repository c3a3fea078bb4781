# The SNMP aquirer between real apps (tests/ktpollapp with its real SNMP
# kind) and a real snmpd.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/snmp_polling_xproc_test.cpp)
list(APPEND XPROC_LIBS ktsnmpd_fixture)
