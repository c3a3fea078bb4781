# The performance-counter aquirer between real apps (tests/ktperfapp): this
# computer's counters polled by the aquirer app and pulled by another app.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/perf_aquirer_xproc_test.cpp)
add_executable(ktperfapp ${CMAKE_CURRENT_LIST_DIR}/ktperfapp.cpp)
target_link_libraries(ktperfapp PRIVATE KeltraneTarget)
list(APPEND XPROC_HELPERS ktperfapp)
list(APPEND XPROC_LIBS ktconfig)
