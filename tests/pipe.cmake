# Pipes between real processes: the tests and the second process they start.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/pipe_xproc_test.cpp)
add_executable(pipe_helper ${CMAKE_CURRENT_LIST_DIR}/pipe_helper.cpp)
target_link_libraries(pipe_helper PRIVATE ktplatform)
list(APPEND XPROC_HELPERS pipe_helper)
