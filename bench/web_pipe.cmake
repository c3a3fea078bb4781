# GetGraphs through the web pipe beside the pipe layer's raw round trip of
# the same bytes.
kt_add_bench(bench_web_pipe ${CMAKE_CURRENT_LIST_DIR}/web_pipe_bench.cpp)
target_link_libraries(bench_web_pipe PRIVATE ktservice)
