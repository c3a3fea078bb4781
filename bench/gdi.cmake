# The drawing layer beside raw cairo and pango on the same surface.
kt_add_bench(bench_gdi ${CMAKE_CURRENT_LIST_DIR}/gdi_bench.cpp)
target_link_libraries(bench_gdi PRIVATE PkgConfig::KT_GDI)
