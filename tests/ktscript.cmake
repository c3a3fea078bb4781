# The JScript runner as a real program: output, exit status and errors.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ktscript_xproc_test.cpp)
add_dependencies(xproc_tests ktscript)
