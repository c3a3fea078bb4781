target_sources(KeltraneTarget PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sample_value.cpp)
target_sources(core_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sample_value_test.cpp)
