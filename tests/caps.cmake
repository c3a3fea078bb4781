# A program given the raw-socket right (setcap cap_net_raw+ep) and run by
# another user: the console drops its capabilities once its ICMP socket is
# open, and a program that still holds one loads no library that a
# registration names from a place the user can write; the console says each
# library it left out on its status bar.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/caps_xproc_test.cpp)
add_library(TestCapsProbe SHARED ${CMAKE_CURRENT_LIST_DIR}/caps_probe_library.cpp)
target_link_libraries(TestCapsProbe PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(TestCapsProbe PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testmod)
# The console's order of things (raw ICMP socket, capabilities dropped, an
# object asked for while the socket is open) in a program of the test's own.
add_executable(caps_raw_holder ${CMAKE_CURRENT_LIST_DIR}/caps_raw_holder.cpp)
target_link_libraries(caps_raw_holder PRIVATE platform_script platform_base)
target_compile_definitions(xproc_tests PRIVATE KT_CAPS_PROBE_LIBRARY="$<TARGET_FILE:TestCapsProbe>")
add_dependencies(xproc_tests Keltrane ktscript TestCapsProbe caps_raw_holder ktconsoledriver default_layout KeltraneLogger)
# The console's status bar photographed with a refused library.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/caps_xproc_test.cpp PROPERTIES
  COMPILE_DEFINITIONS KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
