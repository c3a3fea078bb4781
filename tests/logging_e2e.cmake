# Logging end to end: apps log through the core library, which starts the
# real log writer from the home folder.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/logging_e2e_test.cpp)
add_executable(logapp ${CMAKE_CURRENT_LIST_DIR}/logapp.cpp)
target_link_libraries(logapp PRIVATE KeltraneTarget)
list(APPEND XPROC_HELPERS logapp KeltraneLogger)
