# The log panes. ktlogread: the daily log reader, the live line rows and the
# live tail, Qt-free. The log list, the log viewer window and the bottom bar
# are part of ktpanes.
add_library(ktlogread STATIC
  ${CMAKE_CURRENT_LIST_DIR}/log_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/live_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_tail.cpp)
target_include_directories(ktlogread PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ktlogread PUBLIC ktlogformat platform_base Threads::Threads)

target_sources(ktpanes PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/log_viewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log_dialog.cpp)
target_link_libraries(ktpanes PUBLIC ktlogread ktwidgets ktconfig ktimages)

kt_add_gtest(log_read_tests LABELS panes
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/log_reader_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/log_tail_test.cpp
  LIBS ktlogread kttest)

find_package(Qt6 REQUIRED COMPONENTS Test)
kt_add_gtest(log_dialog_tests LABELS panes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_dialog_test.cpp
  LIBS ktpanes Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(log_dialog_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
