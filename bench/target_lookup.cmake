# A target's slot found by its id beside a large system: one by one and as a
# list, beside a plain loop over the same slots and a pass over the map.
kt_add_bench(bench_target_lookup ${CMAKE_CURRENT_LIST_DIR}/target_lookup_bench.cpp)
