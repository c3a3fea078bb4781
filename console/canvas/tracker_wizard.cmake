# The tracker wizard: its rules without windows (ktcanvascore) and its sheet
# and pages (ktcanvas).
target_sources(ktcanvascore PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tracker_target.cpp)
target_sources(ktcanvas PRIVATE ${CMAKE_CURRENT_LIST_DIR}/wiz_coord.cpp)

kt_add_gtest(tracker_wizard_tests LABELS canvas
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tracker_target_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wiz_coord_test.cpp
  LIBS ktcanvas Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(tracker_wizard_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
