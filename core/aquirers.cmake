# Aquirer threads, the target data they read, and alarm evaluation.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/aquirer_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aquirer_threads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/alarm.cpp)
list(APPEND CORE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/alarm_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aquirer_data_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aquirer_threads_test.cpp)
