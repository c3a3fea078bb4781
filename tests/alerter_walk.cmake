# The real tray alerter on a 1280 x 800 screen of an Xvfb display with
# openbox at scale factors 1, 1.5 and 2, beside a real service and without
# one: its window in each state with the state's balloon, and every window
# its tray menu and their buttons open, fit the screen with their texts
# whole (each photographed). One ctest entry per scale.
add_executable(ktalerterdriver ${CMAKE_CURRENT_LIST_DIR}/alerter_driver.cpp)
target_link_libraries(ktalerterdriver PRIVATE ktalerterentry ktwindowtexts Qt6::Test)
target_compile_definitions(ktalerterdriver PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

kt_add_gtest(alerter_walk_xproc_tests LABELS xproc alerter
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/alerter_walk_xproc_test.cpp
  LIBS KeltraneTarget kttest ktkdc_fixture ktconfig
  ENVIRONMENT LC_ALL=C
  TIMEOUT 600)
target_compile_definitions(alerter_walk_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(alerter_walk_xproc_tests ktalerterdriver KeltraneService default_layout)
