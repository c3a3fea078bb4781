# The performance-counter aquirer's counters, query and round.
target_sources(KeltraneTarget PRIVATE ${CMAKE_CURRENT_LIST_DIR}/perf_aquirer.cpp)
target_sources(core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/perf_aquirer_test.cpp)
# perf_aquirer.h holds the performance-counter facility's query.
target_link_libraries(KeltraneTarget PUBLIC platform_perf)
