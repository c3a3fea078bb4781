# The service manager with real service processes.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/service_xproc_test.cpp)
add_executable(service_child ${CMAKE_CURRENT_LIST_DIR}/service_child.cpp)
target_link_libraries(service_child PRIVATE platform_service)
add_dependencies(xproc_tests service_child)
target_link_libraries(xproc_tests PRIVATE platform_service)
