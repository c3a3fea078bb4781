# The Properties tab's live values while KeltraneService polls the default
# definition (offscreen platform).
find_package(Qt6 REQUIRED COMPONENTS Test)
kt_add_gtest(property_live_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/property_live_xproc_test.cpp
  LIBS ktproperties ktpropertylive Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(property_live_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(property_live_xproc_tests KeltraneService KeltraneLogger default_layout)

# The Properties tab of the real main frame beside KeltraneService polling a
# real snmpd on 127.0.0.1: live alarm rows, edits reaching the service, every
# editor kind stored and kept over a restart of the real console.
kt_add_gtest(property_frame_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/property_frame_xproc_test.cpp
  LIBS ktshellui ktshelltest ktsnmpd_fixture Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(property_frame_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(property_frame_xproc_tests Keltrane KeltraneService KeltraneLogger default_layout)

# A counter's graph window in the console's main frame (offscreen) beside the
# real KeltraneService polling a real snmpd whose counter wraps and resets:
# the plot, photographed, draws the rate across the wrap and breaks at the
# reset.
kt_add_gtest(counter_graph_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/counter_graph_xproc_test.cpp
  LIBS ktshellui ktshelltest ktsnmpd_fixture Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(counter_graph_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(counter_graph_xproc_tests KeltraneService KeltraneLogger default_layout)
