# One refresh round of the alarm list and of the aquirer / target list at
# 5 000 and 100 000 targets beside reading the same live states from the
# core in a plain loop.
kt_add_bench(bench_alarm_lists ${CMAKE_CURRENT_LIST_DIR}/alarm_lists_bench.cpp)
target_link_libraries(bench_alarm_lists PRIVATE ktalarmlists)
