# Performance counters of this computer (Performance Data Helper stand-in).
add_library(platform_perf SHARED
  ${CMAKE_CURRENT_LIST_DIR}/perf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/perf_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/perf_status.cpp)
set_target_properties(platform_perf PROPERTIES OUTPUT_NAME KeltranePlatformPerf)
target_include_directories(platform_perf PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_perf PRIVATE platform_base)

target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/perf_test.cpp)
target_link_libraries(platform_tests PRIVATE platform_perf)
