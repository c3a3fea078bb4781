# The SNMP aquirer between real apps (tests/ktpollapp with its real SNMP
# kind) and a real snmpd.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/snmp_polling_xproc_test.cpp)
target_link_libraries(xproc_tests PRIVATE ktsnmpd_fixture)
