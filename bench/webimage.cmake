# DrawGraph of the web image object from request to PNG file beside drawing
# the same graph into a memory DC and writing the PNG directly.
kt_add_bench(bench_webimage ${CMAKE_CURRENT_LIST_DIR}/webimage_bench.cpp)
target_link_libraries(bench_webimage PRIVATE LumerantV2 ktservice platform_gdi)
