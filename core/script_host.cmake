# The script host: check scripts primed and run through platform/script.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_host.cpp)
list(APPEND CORE_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_host_test.cpp)
