# Polling between real apps (tests/ktpollapp): targets written through the
# store, started by request, samples pulled by another app, alarms announced.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/polling_xproc_test.cpp)
add_executable(ktpollapp ${CMAKE_CURRENT_LIST_DIR}/ktpollapp.cpp)
target_link_libraries(ktpollapp PRIVATE KeltraneTarget)
add_dependencies(xproc_tests ktpollapp)
target_link_libraries(xproc_tests PRIVATE ktconfig)
