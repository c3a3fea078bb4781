# The New Workspace wizard's /24 scan beside raw echoes from one socket, in
# namespaces the benchmark makes (root).
kt_add_bench(bench_ws_scan ${CMAKE_CURRENT_LIST_DIR}/ws_scan_bench.cpp)
target_link_libraries(bench_ws_scan PRIVATE ktnewws_scan)
target_compile_definitions(bench_ws_scan PRIVATE KT_WS_SCAN_NET="${CMAKE_CURRENT_LIST_DIR}/ws_scan_net.sh")
