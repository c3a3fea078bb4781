# Summary files: a writer process killed in the middle of its work.
add_executable(summary_writer ${CMAKE_CURRENT_LIST_DIR}/summary_writer.cpp)
target_link_libraries(summary_writer PRIVATE KeltraneTarget)
list(APPEND XPROC_HELPERS summary_writer)
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/summary_xproc_test.cpp)
