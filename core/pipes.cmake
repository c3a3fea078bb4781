# The server pipe, the app pipes, and leaving with the aquirer role's hand-over.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/server_pipe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_pipes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shutdown.cpp)
list(APPEND CORE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pipes_test.cpp)
