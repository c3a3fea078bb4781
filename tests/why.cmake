# Why a target does not poll, between the real programs: check scripts the
# engine refuses, added by a person through the console's Add Alarm and Add
# Graph wizards (the console's main frame in the test, offscreen, beside
# KeltraneService); a console started after they failed shows the reason in
# the Target List and in Properties, and the failure is logged once however
# often it is tried; a console started later shows every alarm target in its
# Alarms pane, a failing one a person stopped among them; a host name that
# does not resolve (in a network namespace the test makes, with a closed
# loopback resolver) is said with what to do in the Target List, Properties
# and Aquirer Status.
kt_add_gtest(why_xproc_tests LABELS xproc shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/why_xproc_test.cpp
  LIBS ktshellui ktshelltest Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(why_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(why_xproc_tests KeltraneService KeltraneLogger default_layout)
