# The log writer's throughput through its pipe beside raw write() calls.
kt_add_bench(bench_logger ${CMAKE_CURRENT_LIST_DIR}/logger_bench.cpp)
add_dependencies(bench_logger KeltraneLogger)
