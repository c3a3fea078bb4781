# A 200-element workspace repainted at 1600 x 1200 through the renderers,
# beside raw cairo drawing the same primitives.
kt_add_bench(bench_canvas ${CMAKE_CURRENT_LIST_DIR}/canvas_bench.cpp)
target_link_libraries(bench_canvas PRIVATE ktrender PkgConfig::KT_GDI)
