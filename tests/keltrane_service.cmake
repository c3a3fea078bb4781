# The monitoring service KeltraneService as a real process beside test apps
# (tests/ktapp): alone, under a console-kind aquirer app, a failed start, and
# installed and run through the service manager layer.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/keltrane_service_xproc_test.cpp)
add_dependencies(xproc_tests KeltraneService)
target_link_libraries(xproc_tests PRIVATE ktconfig ktlogformat)
