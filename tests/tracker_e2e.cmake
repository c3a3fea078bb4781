# The tracker wizard end to end: KeltraneService, the real Remote agent
# running a tracker script, and a console canvas in the test process whose
# device follows the reported positions (offscreen platform).
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
kt_add_gtest(tracker_e2e_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tracker_e2e_xproc_test.cpp
  LIBS ktcanvas Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(tracker_e2e_xproc_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(tracker_e2e_xproc_tests KeltraneService KeltraneLogger Remote)
