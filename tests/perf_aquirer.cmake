# The performance-counter aquirer between real apps (tests/ktperfapp): this
# computer's counters polled by the aquirer app and pulled by another app.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/perf_aquirer_xproc_test.cpp)
add_executable(ktperfapp ${CMAKE_CURRENT_LIST_DIR}/ktperfapp.cpp)
target_link_libraries(ktperfapp PRIVATE KeltraneTarget)
add_dependencies(xproc_tests ktperfapp)
target_link_libraries(xproc_tests PRIVATE ktconfig)
