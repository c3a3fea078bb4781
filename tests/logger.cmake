# The log writer program with real client processes.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/logger_xproc_test.cpp)
add_dependencies(xproc_tests KeltraneLogger)
