# Pipe message round trip beside a raw socketpair round trip.
kt_add_bench(bench_pipe ${CMAKE_CURRENT_LIST_DIR}/pipe_bench.cpp)
