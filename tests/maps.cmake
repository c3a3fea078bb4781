# Shared maps and history rings across processes.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/maps_xproc_test.cpp)
add_executable(ktmapapp ${CMAKE_CURRENT_LIST_DIR}/ktmapapp.cpp)
target_link_libraries(ktmapapp PRIVATE KeltraneTarget)
list(APPEND XPROC_HELPERS ktmapapp)
