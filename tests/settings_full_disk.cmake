# The alerter's, the remote agent's setup's and the console's settings OK on
# a full disk, the real programs on a display of the test's own with a window
# manager.
kt_add_gtest(settings_full_disk_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/settings_full_disk_xproc_test.cpp
  LIBS platform_base kttest
  ENVIRONMENT LC_ALL=C)
target_compile_definitions(settings_full_disk_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(settings_full_disk_xproc_tests Keltrane-Alerter RemoteConfig ktstorevalue Keltrane KeltraneLogger
  default_layout)

# The edit's rule read from every source file.
kt_add_gtest(edits_source_tests LABELS config
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/edits_source_check_test.cpp)
target_compile_definitions(edits_source_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
