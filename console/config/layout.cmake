# Store records (graphs, elements, workspaces, actions, settings), layout and
# workspace export files.
target_sources(ktconfig PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/action_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/front_end_actions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/layout_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_export.cpp
  ${CMAKE_CURRENT_LIST_DIR}/workspace_store.cpp)

find_package(SQLite3 REQUIRED)
kt_add_gtest(layout_tests LABELS config
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/action_store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/front_end_actions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/graph_store_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_old_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/workspace_export_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/workspace_store_test.cpp
  LIBS ktconfig kttest SQLite::SQLite3)
