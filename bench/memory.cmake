# The service at 10 000 SNMP targets: resident memory, shared-map bytes and
# CPU per stored value.
kt_add_bench(bench_memory ${CMAKE_CURRENT_LIST_DIR}/memory_bench.cpp)
target_link_libraries(bench_memory PRIVATE ktsnmpd_fixture kttest PkgConfig::NETSNMP)
add_dependencies(bench_memory KeltraneService KeltraneLogger)
