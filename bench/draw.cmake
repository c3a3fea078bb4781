# A graph drawn through the drawing layer beside raw cairo drawing the same
# segments on the same surface.
kt_add_bench(bench_draw ${CMAKE_CURRENT_LIST_DIR}/draw_bench.cpp)
target_link_libraries(bench_draw PRIVATE PkgConfig::KT_GDI)
