# The tracker step: devices placed from their tracker targets' positions,
# beside the raw arithmetic of the same placements.
kt_add_bench(bench_elements ${CMAKE_CURRENT_LIST_DIR}/elements_bench.cpp)
target_link_libraries(bench_elements PRIVATE ktelements)
