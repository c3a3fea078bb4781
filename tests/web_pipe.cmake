# The web pipe end to end: the service with the default definition answers a
# web client's requests with its aquirers' samples.
kt_add_gtest(web_pipe_e2e_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/web_pipe_e2e_test.cpp
  LIBS KeltraneTarget ktconfig kttest)
target_compile_definitions(web_pipe_e2e_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(web_pipe_e2e_tests KeltraneService KeltraneLogger default_layout)
