# One refresh of a 4-target graph's five bands beside five direct graph drawings.
kt_add_bench(bench_graph_bands ${CMAKE_CURRENT_LIST_DIR}/graph_bands_bench.cpp)
target_link_libraries(bench_graph_bands PRIVATE ktgraphbands)
