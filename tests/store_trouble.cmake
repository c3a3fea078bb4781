# The store's folder read-only or on a full disk, and the log writer on a
# full disk, with the real programs in a mount namespace of the test's own:
# the programs' refusals at start, a graph renamed in the console's main
# frame (in the test process) while the disk is full, the log writer's kept
# lines.
add_executable(ktstorevalue ${CMAKE_CURRENT_LIST_DIR}/store_value.cpp)
target_link_libraries(ktstorevalue PRIVATE platform_base)
find_package(SQLite3 REQUIRED)
kt_add_gtest(store_trouble_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/store_trouble_xproc_test.cpp
  LIBS ktshellui ktshelltest Qt6::Test kttest SQLite::SQLite3
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(store_trouble_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(store_trouble_xproc_tests Keltrane ktconsoledriver KeltraneService KeltraneLogger Keltrane-Alerter BandrowHost Remote
  default_layout ktstorevalue)
