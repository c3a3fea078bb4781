# ktsidebarlogic: the side bar's relay table and the graph pane's time-line
# commands (Qt-free).
add_library(ktsidebarlogic STATIC ${CMAKE_CURRENT_LIST_DIR}/sidebar/side_bar_relay.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/sidebar/time_line_commands.cpp)
target_include_directories(ktsidebarlogic PUBLIC ${CMAKE_SOURCE_DIR})

# ktsidebar: the side bar (items tree, graph pane, properties) on the docking
# bar frame of console/widgets.
add_library(ktsidebar STATIC ${CMAKE_CURRENT_LIST_DIR}/sidebar/side_bar.cpp
                             ${CMAKE_CURRENT_LIST_DIR}/sidebar/graph_pane.cpp)
target_include_directories(ktsidebar PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ktsidebar PUBLIC ktsidebarlogic ktproperties ktitemsgrid ktwidgets ktimages ktconfig
                      ktmessages Qt6::Widgets)

kt_add_gtest(side_bar_logic_tests LABELS panes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sidebar/side_bar_relay_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sidebar/time_line_commands_test.cpp
  LIBS ktsidebarlogic kttest)

kt_add_gtest(side_bar_tests LABELS panes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/sidebar/side_bar_test.cpp
  LIBS ktsidebar kttest Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(side_bar_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
