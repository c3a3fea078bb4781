# Summary files: one update beside a raw pwrite of the same record.
kt_add_bench(bench_summary ${CMAKE_CURRENT_LIST_DIR}/summary_bench.cpp)
