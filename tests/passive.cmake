# The passive-agent server on loopback: scripted agents and the real Remote.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/passive_xproc_test.cpp)
add_dependencies(xproc_tests Remote)
