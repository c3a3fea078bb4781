# The console's ICMP echo engine beside a raw socket loop on 127.0.0.1.
kt_add_bench(bench_icmp ${CMAKE_CURRENT_LIST_DIR}/icmp_bench.cpp)
target_link_libraries(bench_icmp PRIVATE kttools_core)
