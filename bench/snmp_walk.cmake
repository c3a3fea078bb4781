# The SNMP walk grid filled from a whole snmpd beside a raw GETNEXT loop.
kt_add_bench(bench_snmp_walk ${CMAKE_CURRENT_LIST_DIR}/snmp_walk_bench.cpp)
target_link_libraries(bench_snmp_walk PRIVATE kttools_snmpui ktsnmpd_fixture PkgConfig::NETSNMP)
