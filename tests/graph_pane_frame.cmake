# The side bar's graph pane of the real main frame beside KeltraneService
# polling the default definition (offscreen platform).
find_package(Qt6 REQUIRED COMPONENTS Test)
kt_add_gtest(graph_pane_frame_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/graph_pane_frame_xproc_test.cpp
  LIBS ktshellui ktshelltest Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(graph_pane_frame_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(graph_pane_frame_xproc_tests KeltraneService KeltraneLogger default_layout)
