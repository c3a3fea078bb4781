# The console Keltrane as a real process under the offscreen platform: the
# single-instance hand-off, joining beside the service or alone, the bounded
# wait for an aquirer app that does not answer, and its orderly close.
kt_add_gtest(console_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_xproc_test.cpp
  LIBS KeltraneTarget kttest)
target_compile_definitions(console_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(console_xproc_tests Keltrane KeltraneService KeltraneLogger ktapp ktpollapp default_layout)

# The console's layout commands (its view in the test process, offscreen)
# beside a real KeltraneService.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
kt_add_gtest(console_layout_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_layout_xproc_test.cpp
  LIBS ktshellui ktshelltest Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(console_layout_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(console_layout_xproc_tests KeltraneService KeltraneLogger default_layout)

# Each graph draws only its own target's history across a person's File >
# Save As and File > Open that renumber the targets, a take-over and a
# restart of every program: the console (ktconsoledriver through its own
# entry) on an Xvfb display of the test's own with openbox, beside a real
# KeltraneService and snmpd.
kt_add_gtest(history_identity_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/history_identity_xproc_test.cpp
  LIBS KeltraneTarget ktconfig kttest ktsnmpd_fixture)
target_compile_definitions(history_identity_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(history_identity_xproc_tests KeltraneService KeltraneLogger default_layout ktconsoledriver)

# Copy and paste of a graph onto another workspace (the console's view in the
# test process, offscreen) beside a real KeltraneService that polls the copies.
kt_add_gtest(copy_paste_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/copy_paste_xproc_test.cpp
  LIBS ktshellui ktshelltest Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(copy_paste_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(copy_paste_xproc_tests KeltraneService KeltraneLogger default_layout)

# A linked copy pasted while its master runs and after its master's graph was
# deleted, beside a real KeltraneService.
kt_add_gtest(linked_copy_paste_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/linked_copy_paste_xproc_test.cpp
  LIBS ktshellui ktshelltest Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(linked_copy_paste_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(linked_copy_paste_xproc_tests KeltraneService KeltraneLogger default_layout)

# The Add wizard run from the console's main frame (offscreen) beside a real
# KeltraneService and a real snmpd on 127.0.0.1.
kt_add_gtest(add_wizard_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/add_wizard_xproc_test.cpp
  LIBS ktshellui ktshelltest Qt6::Test kttest ktsnmpd_fixture
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(add_wizard_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(add_wizard_xproc_tests KeltraneService KeltraneLogger default_layout)

# The type change wizard and the cell browse sheets from the console's main
# frame (offscreen) beside a real KeltraneService and a real snmpd.
kt_add_gtest(type_wizard_xproc_tests LABELS xproc wizards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/type_wizard_xproc_test.cpp
  LIBS ktshellui ktshelltest Qt6::Test kttest ktsnmpd_fixture
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(type_wizard_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(type_wizard_xproc_tests KeltraneService KeltraneLogger default_layout)

# The console as a real process on an Xvfb display of its own, driven with
# xdotool: the SNMP browser closed mid-walk, then SIGTERM.
kt_add_gtest(snmp_browser_close_xproc_tests LABELS xproc tools
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/snmp_browser_close_xproc_test.cpp
  LIBS KeltraneTarget kttest ktsnmpd_fixture)
target_compile_definitions(snmp_browser_close_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(snmp_browser_close_xproc_tests Keltrane KeltraneLogger default_layout)

# Every wizard sheet opened over the console's main frame on a 1280 x 800
# offscreen screen (the test sets the platform with its screen) beside a real
# snmpd on 127.0.0.1: each lies on the screen with its buttons inside it.
kt_add_gtest(wizard_sheets_screen_tests LABELS wizards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wizard_sheets_screen_test.cpp
  LIBS ktshellui ktshelltest Qt6::Test kttest ktsnmpd_fixture)
target_compile_definitions(wizard_sheets_screen_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(wizard_sheets_screen_tests default_layout)

# The operator's hand on a workspace (the console's main frame in the test
# process, offscreen) beside a real KeltraneService: insert prompts and click
# sizes, a graph pasted on its own workspace.
kt_add_gtest(canvas_input_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/canvas_input_xproc_test.cpp
  LIBS ktshellui ktshelltest Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(canvas_input_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(canvas_input_xproc_tests KeltraneService KeltraneLogger default_layout)

# The console's main frame on 1280 x 800, 1600 x 1000 and 1024 x 768
# offscreen screens (each case sets its platform's screen): every tool bar
# shows every button whole, and the colour menu keeps its entries on the
# screen.
kt_add_gtest(frame_screen_tests LABELS shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_screen_test.cpp
  LIBS ktshellui ktshelltest Qt6::Test kttest)
target_compile_definitions(frame_screen_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(frame_screen_tests default_layout)

# The console's main frame and its wizards at scale factors 1.5 and 2 on
# 1280 x 800 and 1600 x 1000 screens of an Xvfb display of the test's own
# with a window manager (openbox): each lies inside the screen's available
# area with its bars, and every text of the wizards shows whole; the store
# full notice reads whole above the status bar's own texts (or, where the
# screen leaves too little room, one click away); the side bar's Properties
# pane makes room for a page's values and keeps a dragged width; the Add/Edit
# Energizer wizard (a fence controller emulated by snmpd on 127.0.0.1) shows
# each sheet with its buttons and stores its alarms.
kt_add_gtest(frame_scale_screen_tests LABELS shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_scale_screen_test.cpp
  LIBS ktshellui ktshelltest ktfence_agent Qt6::Test kttest)
target_compile_definitions(frame_scale_screen_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(frame_scale_screen_tests default_layout)

# Windows whose texts were cut, at scale factors 1, 1.5 and 2 on a 1280 x
# 800 screen of an Xvfb display of the test's own with openbox, each in the
# state that shows the most text as a person brings it there: every text
# measured against the room it is drawn in; pictures kept.
kt_add_gtest(dialog_texts_screen_tests LABELS shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialog_texts_screen_test.cpp
  LIBS ktshellui ktalerterui Qt6::Test kttest)
target_compile_definitions(dialog_texts_screen_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

# One-line fields given texts longer than they are show the starts of them
# when their windows open and when the program fills them anew, at scale
# factors 1, 1.5 and 2; pictures kept.
kt_add_gtest(field_start_screen_tests LABELS shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/field_start_screen_test.cpp
  LIBS ktshellui Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(field_start_screen_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")

# What a person's Add Graph wizard stores (no field of an earlier script
# graph in an SNMP graph's target), and names typed into every window that
# stores one, of a letter with more marks than fit or at the fields'
# limits, stored whole-character, read back by this process and by a
# console started again. The console
# (ktconsoledriver) on an Xvfb display of the test's own with openbox,
# beside a real KeltraneService and snmpd.
kt_add_gtest(wizard_fields_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/wizard_fields_xproc_test.cpp
  LIBS KeltraneTarget ktconfig kttest ktsnmpd_fixture)
target_compile_definitions(wizard_fields_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(wizard_fields_xproc_tests KeltraneService KeltraneLogger default_layout ktconsoledriver)

# A title typed into the Workspace Defaults Manager's cell is stored when the
# manager's window closes at once, before the cell's editor ends the edit:
# the console (ktconsoledriver, offscreen) beside a real KeltraneService, read
# back by this process and a new console.
kt_add_gtest(profile_close_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_close_xproc_test.cpp
  LIBS KeltraneTarget ktconfig kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(profile_close_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(profile_close_xproc_tests KeltraneService KeltraneLogger default_layout ktconsoledriver)
