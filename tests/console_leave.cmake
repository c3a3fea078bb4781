# The console's one way out: ktconsoledriver runs the console through its own
# entry (the leave path included) with a person's clicks; the tests leave it
# by its window's close, File > Exit, SIGTERM and SIGINT (with a box open
# too), restart it and find what it kept; the real Keltrane and `make run`'s
# script end within their bound with a box open.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
add_executable(ktconsoledriver ${CMAKE_CURRENT_LIST_DIR}/console_driver.cpp)
target_link_libraries(ktconsoledriver PRIVATE ktshellui Qt6::Test)
target_compile_definitions(ktconsoledriver PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

kt_add_gtest(console_leave_xproc_tests LABELS xproc shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_leave_xproc_test.cpp
  LIBS KeltraneTarget kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(console_leave_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(console_leave_xproc_tests ktconsoledriver Keltrane KeltraneService KeltraneLogger ktapp
  default_layout ktregsvr QuorvixObject)
