# Graph windows of a console in this process plotting what KeltraneService
# polls for the default definition (offscreen platform).
find_package(Qt6 REQUIRED COMPONENTS Test)
kt_add_gtest(canvas_graphs_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/canvas_graphs_xproc_test.cpp
  LIBS ktcanvas Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(canvas_graphs_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(canvas_graphs_xproc_tests KeltraneService KeltraneLogger default_layout)
