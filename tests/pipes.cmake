# The server pipe, the app pipes and the aquirer role's hand-over between
# real apps (tests/ktapp, built by app_table.cmake).
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pipes_xproc_test.cpp)
