# Apps joining the app table from real processes.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/app_table_xproc_test.cpp)
add_executable(ktapp ${CMAKE_CURRENT_LIST_DIR}/ktapp.cpp)
target_link_libraries(ktapp PRIVATE KeltraneTarget)
add_dependencies(xproc_tests ktapp)
