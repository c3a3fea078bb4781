# The passive-agent server on loopback: scripted agents and the real Remote.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/passive_xproc_test.cpp)
list(APPEND XPROC_HELPERS Remote)
