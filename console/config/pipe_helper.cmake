# The console's pipe helper: requests to the aquirer app and the handling of
# its messages on the console's app pipe.
target_sources(ktconfig PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pipe_helper.cpp)

kt_add_gtest(pipe_helper_tests LABELS config
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/pipe_helper_test.cpp
    ${CMAKE_SOURCE_DIR}/tests/test_root.cpp
  LIBS ktconfig)
target_compile_definitions(pipe_helper_tests PRIVATE KT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
