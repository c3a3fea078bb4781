# The graph pane's device and status views. ktalarmtilesmath: the tile
# column's geometry, the uptime shares and their shortening, the printout's
# title and the status pie's counts, Qt-free. ktalarmtiles: the alarm tiles
# (CAllAlarm), their column (CAllAlarmHolder) and the host status chart
# (CGraphsWorkspace).
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_library(ktalarmtilesmath STATIC ${CMAKE_CURRENT_LIST_DIR}/alarm_tiles_math.cpp)
target_include_directories(ktalarmtilesmath PUBLIC ${CMAKE_SOURCE_DIR})

add_library(ktalarmtiles STATIC
  ${CMAKE_CURRENT_LIST_DIR}/all_alarm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/all_alarm_holder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphs_workspace.cpp)
target_include_directories(ktalarmtiles PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ktalarmtiles PUBLIC ktalarmtilesmath ktchartqt ktconfig ktmessages ktwidgets ktui platform_gdi
  KeltraneTarget Qt6::Widgets)

kt_add_gtest(alarm_tiles_math_tests LABELS panes graphs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_tiles_math_test.cpp
  LIBS ktalarmtilesmath)

kt_add_gtest(alarm_tiles_tests LABELS panes graphs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_tiles_test.cpp
  LIBS ktalarmtiles kttest Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(alarm_tiles_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
