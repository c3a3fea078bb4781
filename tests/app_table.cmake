# Apps joining the app table from real processes.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_table_xproc_test.cpp)
add_executable(ktapp ${CMAKE_CURRENT_LIST_DIR}/ktapp.cpp)
target_link_libraries(ktapp PRIVATE KeltraneTarget)
list(APPEND XPROC_HELPERS ktapp)
