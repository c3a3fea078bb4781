# The log writer program with real client processes.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/logger_xproc_test.cpp)
list(APPEND XPROC_HELPERS KeltraneLogger)
