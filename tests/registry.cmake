# The registry seen from several processes at once.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_xproc_test.cpp)
add_executable(registry_child ${CMAKE_CURRENT_LIST_DIR}/registry_child.cpp)
target_link_libraries(registry_child PRIVATE ktplatform)
list(APPEND XPROC_HELPERS registry_child)
