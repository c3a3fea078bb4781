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
