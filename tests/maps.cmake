# Shared maps and history rings across processes.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/maps_xproc_test.cpp)
add_executable(ktmapapp ${CMAKE_CURRENT_LIST_DIR}/ktmapapp.cpp)
target_link_libraries(ktmapapp PRIVATE KeltraneTarget)
add_dependencies(xproc_tests ktmapapp)
