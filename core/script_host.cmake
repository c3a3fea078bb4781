# The script host: check scripts primed and run through platform/script.
target_sources(KeltraneTarget PRIVATE ${CMAKE_CURRENT_LIST_DIR}/script_host.cpp)
target_sources(core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/script_host_test.cpp)
# script_host.h hands out the script facility's engines and objects.
target_link_libraries(KeltraneTarget PUBLIC platform_script)
