# Named mutexes and shared maps between real processes.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/shm_sync_xproc_test.cpp)

add_executable(shm_sync_helper ${CMAKE_CURRENT_LIST_DIR}/shm_sync_helper.cpp)
target_link_libraries(shm_sync_helper PRIVATE platform_base)
add_dependencies(xproc_tests shm_sync_helper)
