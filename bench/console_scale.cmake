# The console joined to KeltraneService polling 100 000 targets of a local
# snmpd: its two big lists opened and refreshed, the rings it maps, its
# mappings and memory.
kt_add_bench(bench_console_scale ${CMAKE_CURRENT_LIST_DIR}/console_scale_bench.cpp)
target_link_libraries(bench_console_scale PRIVATE ktconfig ktsnmpd_fixture kttest)
target_compile_definitions(bench_console_scale PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(bench_console_scale KeltraneService KeltraneLogger ktconsoledriver default_layout)
