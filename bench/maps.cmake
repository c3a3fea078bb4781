# History rings: push and pull beside memcpy of the same items.
kt_add_bench(bench_maps ${CMAKE_CURRENT_LIST_DIR}/maps_bench.cpp)
