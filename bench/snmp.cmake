# The SNMP aquirer's round beside a raw net-snmp GET against a local snmpd.
kt_add_bench(bench_snmp ${CMAKE_CURRENT_LIST_DIR}/snmp_bench.cpp)
target_link_libraries(bench_snmp PRIVATE ktsnmpd_fixture PkgConfig::NETSNMP)
