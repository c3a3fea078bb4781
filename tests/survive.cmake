# Polling survives the end of the aquirer app: KeltraneService killed under
# the console (ktconsoledriver through the console's own entry, offscreen)
# while both poll a real snmpd; the console takes over, keeps the history and
# says what happened; the service started again joins beside it. The service
# stopped (SIGSTOP) is said stalled and ended; killed as the console starts,
# it is replaced without a box; ended beside the console, it leaves the table.
# The slow hosts: targets made through the console's Add Graph wizard, the
# console on an Xvfb display of the test's own with openbox.
kt_add_gtest(survive_xproc_tests LABELS xproc shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/survive_xproc_test.cpp
  LIBS KeltraneTarget ktconfig kttest ktsnmpd_fixture
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(survive_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(survive_xproc_tests ktconsoledriver KeltraneService KeltraneLogger default_layout ktregsvr
  QuorvixObject)
