# The registry seen from several processes at once.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/registry_xproc_test.cpp)
add_executable(registry_child ${CMAKE_CURRENT_LIST_DIR}/registry_child.cpp)
target_link_libraries(registry_child PRIVATE platform_base)
add_dependencies(xproc_tests registry_child)
