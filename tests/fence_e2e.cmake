# The add-controller wizard from the main frame beside a real KeltraneService,
# in a network namespace the test makes (root; skipped otherwise), with a
# fence controller emulated by snmpd on port 161.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
kt_add_gtest(fence_e2e_xproc_tests LABELS xproc fence
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/fence_e2e_xproc_test.cpp
  LIBS ktshellui ktshelltest ktfence_agent Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(fence_e2e_xproc_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(fence_e2e_xproc_tests KeltraneService KeltraneLogger ktstorevalue)
