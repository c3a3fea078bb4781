# Logging end to end: apps log through the core library, which starts the
# real log writer from the home folder.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/logging_e2e_test.cpp)
add_executable(logapp ${CMAKE_CURRENT_LIST_DIR}/logapp.cpp)
target_link_libraries(logapp PRIVATE KeltraneTarget)
add_dependencies(xproc_tests logapp KeltraneLogger)
