# The script test objects from scripts of another process: ktregsvr
# registers QuorvixObject, ktscript runs a script that creates its objects.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/testobjects_xproc_test.cpp)
add_dependencies(xproc_tests ktscript ktregsvr QuorvixObject)
