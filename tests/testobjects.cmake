# The script test objects from scripts of another process: ktregsvr
# registers QuorvixObject, ktscript runs a script that creates its objects.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/testobjects_xproc_test.cpp)
list(APPEND XPROC_HELPERS ktscript ktregsvr QuorvixObject)
