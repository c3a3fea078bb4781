# The console's daily log reader beside raw read() plus memchr over the same
# file.
kt_add_bench(bench_log_reader ${CMAKE_CURRENT_LIST_DIR}/log_reader_bench.cpp)
target_link_libraries(bench_log_reader PRIVATE ktlogread)
