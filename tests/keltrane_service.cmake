# The monitoring service KeltraneService as a real process beside test apps
# (tests/ktapp): alone, under a console-kind aquirer app, a failed start, and
# installed and run through the service manager layer.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/keltrane_service_xproc_test.cpp)
list(APPEND XPROC_HELPERS KeltraneService)
list(APPEND XPROC_LIBS ktconfig)
