# A program that asks for a huge-page heap as it starts, as the console does:
# started again in its own process, it keeps its pid, arguments and
# environment.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/heap_probe_xproc_test.cpp)

add_executable(heap_probe ${CMAKE_CURRENT_LIST_DIR}/heap_probe.cpp)
target_link_libraries(heap_probe PRIVATE platform_base)
add_dependencies(xproc_tests heap_probe)
