# Pipes between real processes: the tests and the second process they start.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pipe_xproc_test.cpp)
add_executable(pipe_helper ${CMAKE_CURRENT_LIST_DIR}/pipe_helper.cpp)
target_link_libraries(pipe_helper PRIVATE platform_base)
add_dependencies(xproc_tests pipe_helper)
