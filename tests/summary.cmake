# Summary files: a writer process killed in the middle of its work.
add_executable(summary_writer ${CMAKE_CURRENT_LIST_DIR}/summary_writer.cpp)
target_link_libraries(summary_writer PRIVATE KeltraneTarget)
add_dependencies(xproc_tests summary_writer)
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/summary_xproc_test.cpp)
