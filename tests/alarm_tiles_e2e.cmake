# The graph pane's alarm tiles from a real history: the real main frame
# beside KeltraneService polling a real snmpd on 127.0.0.1.
find_package(Qt6 REQUIRED COMPONENTS Test)
kt_add_gtest(alarm_tiles_xproc_tests LABELS xproc graphs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_tiles_xproc_test.cpp
  LIBS ktshellui ktshelltest ktalarmtiles ktsnmpd_fixture Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(alarm_tiles_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(alarm_tiles_xproc_tests KeltraneService KeltraneLogger default_layout)
