kt_add_bench(bench_draw ${CMAKE_CURRENT_LIST_DIR}/draw_bench.cpp)
