# Every spelling of KELTRANE_ROOT beside a running KeltraneService joins its
# system: one app table, one aquirer app. The consoles are ktconsoledriver
# (the console's own entry, offscreen).
kt_add_gtest(root_spelling_xproc_tests LABELS xproc shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/root_spelling_xproc_test.cpp
  LIBS KeltraneTarget ktconfig kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(root_spelling_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(root_spelling_xproc_tests KeltraneService KeltraneLogger ktconsoledriver default_layout)
