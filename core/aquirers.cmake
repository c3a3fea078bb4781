# Aquirer threads, the target data they read, and alarm evaluation.
target_sources(KeltraneTarget PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/aquirer_data.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aquirer_threads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/alarm.cpp)
target_sources(core_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/alarm_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aquirer_data_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aquirer_threads_test.cpp)

# A process leaving while a pipe thread sets aquirers up (each round a child
# process of its own; scripts/core-sanitizers.sh runs it under
# AddressSanitizer).
kt_add_gtest(core_exit_tests LABELS core
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/aquirer_exit_test.cpp
  LIBS KeltraneTarget kttest)
