# A program given the raw-socket right (setcap cap_net_raw+ep) and run by
# another user: the console drops it at its start, and a program that holds
# one loads no library that a registration names from a place the user can
# write.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/caps_xproc_test.cpp)
add_library(TestCapsProbe SHARED ${CMAKE_CURRENT_LIST_DIR}/caps_probe_library.cpp)
target_link_libraries(TestCapsProbe PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(TestCapsProbe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testmod)
target_compile_definitions(xproc_tests PRIVATE KT_CAPS_PROBE_LIBRARY="$<TARGET_FILE:TestCapsProbe>")
add_dependencies(xproc_tests Keltrane ktscript TestCapsProbe)
