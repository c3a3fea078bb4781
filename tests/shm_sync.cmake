# Named mutexes and shared maps between real processes.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/shm_sync_xproc_test.cpp)

add_executable(shm_sync_helper ${CMAKE_CURRENT_LIST_DIR}/shm_sync_helper.cpp)
target_link_libraries(shm_sync_helper PRIVATE ktplatform)
list(APPEND XPROC_HELPERS shm_sync_helper)
