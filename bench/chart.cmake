# The chart control drawing the 3-D host-status pie and a 12-series bar chart
# into a memory DC, beside QPainter drawing the same primitives into a QImage.
find_package(Qt6 REQUIRED COMPONENTS Gui)
kt_add_bench(bench_chart ${CMAKE_CURRENT_LIST_DIR}/chart_bench.cpp)
target_link_libraries(bench_chart PRIVATE ktchart Qt6::Gui)
