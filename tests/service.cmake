# The service manager with real service processes.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_xproc_test.cpp)
add_executable(service_child ${CMAKE_CURRENT_LIST_DIR}/service_child.cpp)
target_link_libraries(service_child PRIVATE ktplatform)
list(APPEND XPROC_HELPERS service_child)
