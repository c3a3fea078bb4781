# Filling the aquirer / target list and the alarm list at 500 to 100 000
# targets beside a QTreeView over the same rows.
kt_add_bench(bench_list_fill ${CMAKE_CURRENT_LIST_DIR}/list_fill_bench.cpp)
target_link_libraries(bench_list_fill PRIVATE ktalarmlists)
