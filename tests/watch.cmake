# What each program says while the aquirer app it relies on dies, hangs,
# comes back or hands over in order: KeltraneService and the console
# (ktconsoledriver through the console's own entry, offscreen) beside a real
# snmpd and a host that drops requests. A take-over is said at Info without
# an Error line, a stall gets its recovery line, a round that stood still is
# not stuck, and a console beside a hung service says that it waits.
kt_add_gtest(watch_xproc_tests LABELS xproc shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/watch_xproc_test.cpp
  LIBS KeltraneTarget ktconfig kttest ktsnmpd_fixture
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(watch_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(watch_xproc_tests ktconsoledriver KeltraneService KeltraneLogger default_layout)
