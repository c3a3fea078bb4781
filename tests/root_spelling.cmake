# Every spelling of KELTRANE_ROOT beside a running KeltraneService joins its
# system: one app table, one aquirer app.
kt_add_gtest(root_spelling_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/root_spelling_xproc_test.cpp
  LIBS KeltraneTarget kttest)
target_compile_definitions(root_spelling_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(root_spelling_xproc_tests KeltraneService ktapp)
