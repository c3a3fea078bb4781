# platform/ui: window handles, private window messages, message boxes, the
# wizard sheet and the leave path (kept settings, modal loops ended) over Qt 6
# Widgets. Its own library, so the other facilities stay free of Qt.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_library(ktui SHARED
  ${CMAKE_CURRENT_LIST_DIR}/ui.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_leave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_message_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_screen_fit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_store_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_text_room.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_tooltip.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_wizard_sheet.cpp)
set_target_properties(ktui PROPERTIES OUTPUT_NAME KeltranePlatformUi)
target_include_directories(ktui PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ktui PUBLIC Qt6::Widgets Threads::Threads PRIVATE platform_base)

# ktnumbertext: the number rules of the checked number field and the grid's
# number editor (number_text.h), Qt-free. ktnumberfield: the checked number
# field itself (ui_number_field.h), which every program with windows shows
# its numbers in: the console, the alerter, the remote agent's setup.
add_library(ktnumbertext STATIC ${CMAKE_CURRENT_LIST_DIR}/number_text.cpp)
target_include_directories(ktnumbertext PUBLIC ${CMAKE_SOURCE_DIR})
add_library(ktnumberfield STATIC ${CMAKE_CURRENT_LIST_DIR}/ui_number_field.cpp)
target_include_directories(ktnumberfield PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ktnumberfield PUBLIC ktnumbertext ktui Qt6::Widgets)

kt_add_gtest(ui_tests LABELS ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ui_wizard_sheet_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui_leave_test.cpp ${CMAKE_CURRENT_LIST_DIR}/ui_screen_fit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ui_text_room_test.cpp
  LIBS ktui Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
