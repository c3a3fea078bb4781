# Every stop of the aquirer app while its aquirers wait their longest (an
# SNMP request to a host that drops it, at 100 000 ms; a check script in a
# two-minute host call): SIGTERM of KeltraneService, File > Exit of the
# console (ktconsoledriver through the console's own entry, offscreen) and
# kill -9 of the service; and File > Exit of the console while its check
# script waits in a web image link for an answer that does not come. Each
# stop ends within its bound without a failure line, and the program that
# polls next polls every aquirer within 30 s.
kt_add_gtest(stop_xproc_tests LABELS xproc shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stop_xproc_test.cpp
  LIBS KeltraneTarget ktconfig kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(stop_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(stop_xproc_tests ktconsoledriver KeltraneService KeltraneLogger default_layout QuorvixObject
  LumerantV2 ktregsvr)

# Every blocking wait of every source file takes the thread's stop, or says
# on its line why it need not (tests/aquirer_waits_test.py); the check itself
# fails on a bare poll planted in any folder.
add_test(NAME aquirer_waits COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/aquirer_waits_test.py)
set_tests_properties(aquirer_waits PROPERTIES LABELS source ENVIRONMENT "KT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
add_test(NAME aquirer_waits_planted COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/aquirer_waits_test.py --self-test)
set_tests_properties(aquirer_waits_planted PROPERTIES LABELS source)
