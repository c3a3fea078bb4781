# The remote agent (Remote /debug) against a scripted passive server, with a
# test measurement plug-in.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/agent_xproc_test.cpp)
add_library(TestTavrenmod SHARED ${CMAKE_CURRENT_LIST_DIR}/tavrenmod_plugin.cpp)
target_include_directories(TestTavrenmod PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(TestTavrenmod PRIVATE Threads::Threads)
# Kept out of the programs' folder: only a test puts it on the search path.
set_target_properties(TestTavrenmod PROPERTIES OUTPUT_NAME Tavrenmod
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testmod)
# Another user's library in place of the plug-in, for the swap test.
add_library(TestDecoyModule SHARED ${CMAKE_CURRENT_LIST_DIR}/decoy_module.cpp)
set_target_properties(TestDecoyModule PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testmod)
target_compile_definitions(xproc_tests PRIVATE KT_DECOY_MODULE="$<TARGET_FILE:TestDecoyModule>")
add_dependencies(xproc_tests Remote TestTavrenmod TestDecoyModule ktscript)
