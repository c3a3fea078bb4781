# Remote targets end to end: KeltraneService as the aquirer app, the real
# Remote agent, an app that reads the rings and the alarm messages, and a
# watching app that is promoted when the service is killed.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/remote_e2e_xproc_test.cpp)
list(APPEND XPROC_HELPERS KeltraneService Remote TestTavrenmod ktpollapp ktapp)
list(APPEND XPROC_LIBS ktconfig)
