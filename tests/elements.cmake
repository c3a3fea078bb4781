# Element logic against real apps: device state from the alarm notifications
# of a polling app in another process (tests/ktpollapp).
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/elements_xproc_test.cpp)
list(APPEND XPROC_HELPERS ktpollapp)
list(APPEND XPROC_LIBS ktelements)
