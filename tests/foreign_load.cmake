# Libraries and check scripts another local user could change, against
# programs run as root: ktregsvr refuses them, a script run as root does not
# load a registered library that user swapped, and says why.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/foreign_load_xproc_test.cpp)
add_dependencies(xproc_tests ktregsvr ktscript TestCapsProbe)
