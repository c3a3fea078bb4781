# The items tree's network view of 2 000 elements beside sorting the same
# addresses and masks with std::sort; the same view with 100 000 graph
# targets beside a QTreeView of the same rows, and the changes an operator
# waits for while it shows.
kt_add_bench(bench_items_tree ${CMAKE_CURRENT_LIST_DIR}/items_tree_bench.cpp)
target_link_libraries(bench_items_tree PRIVATE ktitemsgrid)
