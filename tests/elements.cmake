# Element logic against real apps: device state from the alarm notifications
# of a polling app in another process (tests/ktpollapp).
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/elements_xproc_test.cpp)
add_dependencies(xproc_tests ktpollapp)
target_link_libraries(xproc_tests PRIVATE ktelements)
