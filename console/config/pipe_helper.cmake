# The console's pipe helper: requests to the aquirer app and the handling of
# its messages on the console's app pipe.
target_sources(ktconfig PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pipe_helper.cpp)

find_package(SQLite3 REQUIRED)
kt_add_gtest(pipe_helper_tests LABELS config
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/pipe_helper_test.cpp
  LIBS ktconfig kttest SQLite::SQLite3)
