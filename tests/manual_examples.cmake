# The manual's script examples and the agent's command map entry, taken from
# the pages and run by the real ktscript and Remote.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/manual_examples_xproc_test.cpp)
add_dependencies(xproc_tests ktscript ktregsvr QuorvixObject Remote)
