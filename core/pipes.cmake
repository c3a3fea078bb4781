# The server pipe, the app pipes, and leaving with the aquirer role's hand-over.
target_sources(KeltraneTarget PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/server_pipe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_pipes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shutdown.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aquirer_watch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aquirer_progress.cpp)
target_sources(core_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/pipes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipe_texts_test.cpp)
