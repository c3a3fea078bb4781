# The JScript runner as a real program: output, exit status and errors.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ktscript_xproc_test.cpp)
list(APPEND XPROC_HELPERS ktscript)
