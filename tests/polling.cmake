# Polling between real apps (tests/ktpollapp): targets written through the
# store, started by request, samples pulled by another app, alarms announced.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/polling_xproc_test.cpp)
add_executable(ktpollapp ${CMAKE_CURRENT_LIST_DIR}/ktpollapp.cpp)
target_link_libraries(ktpollapp PRIVATE KeltraneTarget)
list(APPEND XPROC_HELPERS ktpollapp)
list(APPEND XPROC_LIBS ktconfig)
