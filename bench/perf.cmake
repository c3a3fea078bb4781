# Performance counters: one collection beside the raw reads of the same files.
kt_add_bench(bench_perf ${CMAKE_CURRENT_LIST_DIR}/perf_bench.cpp)
