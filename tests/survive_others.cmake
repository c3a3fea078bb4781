# The programs beside the service and the console killed in turn (the log
# writer, the desk band host, the tray alerter, a remote agent): the rest
# go on, the program started again rejoins, and the console (its own entry,
# ktconsoledriver) says what the operator must know; the service killed
# after a hang, as the console's status bar tells it.
kt_add_gtest(survive_others_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/survive_others_xproc_test.cpp
  LIBS KeltraneTarget kttest ktconfig ktkdc_fixture ktsnmpd_fixture)
target_compile_definitions(survive_others_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(survive_others_xproc_tests ktconsoledriver KeltraneService KeltraneLogger Keltrane-Alerter
  BandrowHost Bandrow ktregsvr Remote default_layout)
