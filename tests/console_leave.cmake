# The console's one way out: ktconsoledriver runs the console through its own
# entry (the leave path included) with a person's clicks; the tests leave it
# by its window's close, File > Exit, SIGTERM and SIGINT (with a box open
# too), restart it and find what it kept; the real Keltrane and `make run`'s
# script end within their bound with a box open.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
# The measure of every text a window shows against its room, shared by the
# walks of the console and of the tray alerter (tests/window_texts.h).
add_library(ktwindowtexts STATIC ${CMAKE_CURRENT_LIST_DIR}/window_texts.cpp)
target_include_directories(ktwindowtexts PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ktwindowtexts PUBLIC ktui Qt6::Widgets)
add_executable(ktconsoledriver ${CMAKE_CURRENT_LIST_DIR}/console_driver.cpp ${CMAKE_CURRENT_LIST_DIR}/console_walk.cpp)
target_link_libraries(ktconsoledriver PRIVATE ktshellui ktwindowtexts Qt6::Test)
target_compile_definitions(ktconsoledriver PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

kt_add_gtest(console_leave_xproc_tests LABELS xproc shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_leave_xproc_test.cpp
  LIBS KeltraneTarget kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(console_leave_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(console_leave_xproc_tests ktconsoledriver Keltrane KeltraneService KeltraneLogger ktapp
  default_layout ktregsvr QuorvixObject)

# The real console on a 1280 x 800 screen of an Xvfb display with openbox at
# scale factors 1, 1.5 and 2: every command of its menus and tool bars
# clicked, every window one opens fits the screen with its texts whole (each
# photographed), every number field takes the paste table, each menu's
# mnemonics are distinct. One console per scale walks every window (a few
# minutes on a loaded machine).
kt_add_gtest(screen_walk_xproc_tests LABELS xproc shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screen_walk_xproc_test.cpp
  LIBS KeltraneTarget kttest
  ENVIRONMENT LC_ALL=C
  TIMEOUT 900)
target_compile_definitions(screen_walk_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(screen_walk_xproc_tests ktconsoledriver KeltraneLogger default_layout manual)
