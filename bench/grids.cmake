# Filling 10 000 rows of the tree grid, expanding all and one repaint,
# beside a plain QTableView of the same strings.
kt_add_bench(bench_grids ${CMAKE_CURRENT_LIST_DIR}/grids_bench.cpp)
target_link_libraries(bench_grids PRIVATE ktgrids)
