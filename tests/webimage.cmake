# The web image object end to end: ktscript runs a page script that uses
# LumerantV2 (registered by ktregsvr) against KeltraneService.
kt_add_gtest(webimage_e2e_tests LABELS xproc webimage
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/webimage_e2e_test.cpp
  LIBS KeltraneTarget ktconfig kttest platform_gdi)
target_compile_definitions(webimage_e2e_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(webimage_e2e_tests KeltraneService KeltraneLogger default_layout ktscript ktregsvr LumerantV2)
