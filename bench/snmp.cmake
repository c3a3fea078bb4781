# The SNMP aquirer's round beside a raw net-snmp GET against a local snmpd.
add_executable(bench_snmp ${CMAKE_CURRENT_LIST_DIR}/snmp_bench.cpp)
target_link_libraries(bench_snmp PRIVATE KeltraneTarget ktplatform ktsnmpd_fixture benchmark::benchmark
  Threads::Threads PkgConfig::NETSNMP)
