# Remote targets end to end: KeltraneService as the aquirer app, the real
# Remote agent, an app that reads the rings and the alarm messages, and a
# watching app that is promoted when the service is killed.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/remote_e2e_xproc_test.cpp)
add_dependencies(xproc_tests KeltraneService Remote TestTavrenmod ktpollapp ktapp)
target_link_libraries(xproc_tests PRIVATE ktconfig)
