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
