# One refresh of 50 graph windows on a canvas beside 50 direct graph drawings.
kt_add_bench(bench_graph_windows ${CMAKE_CURRENT_LIST_DIR}/graph_windows_bench.cpp)
target_link_libraries(bench_graph_windows PRIVATE ktcanvas)
