kt_add_bench(bench_gdi ${CMAKE_CURRENT_LIST_DIR}/gdi_bench.cpp)
