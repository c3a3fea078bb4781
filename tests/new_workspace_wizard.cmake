# The New Workspace wizard driven through the whole console: from the real
# main frame's Workspace menu, over a routed network of namespaces, and where
# ICMP may not be sent.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

# The wizard from the real main frame's Workspace menu.
kt_add_gtest(newws_ui_tests LABELS wizards
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ws_wizard_test.cpp
  LIBS ktshellui ktshelltest Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(newws_ui_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots"
  KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# The wizard over a routed network of namespaces with a real snmpd and a real
# KeltraneService (root; skipped without).
add_executable(newws_netns_tests ${CMAKE_CURRENT_LIST_DIR}/ws_netns_test.cpp)
target_link_libraries(newws_netns_tests PRIVATE ktshellui ktshelltest Qt6::Test kttest kt_stray_root GTest::gtest GTest::gtest_main)
# The service that polls the generated targets.
add_dependencies(newws_netns_tests KeltraneService)
target_compile_definitions(newws_netns_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots"
  KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_test(NAME newws_netns_scan_routes_and_workspace
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/ws_netns_test.sh $<TARGET_FILE:newws_netns_tests>)
set_tests_properties(newws_netns_scan_routes_and_workspace PROPERTIES LABELS wizards SKIP_RETURN_CODE 77
  TIMEOUT 600 ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELTRANE_ROOT=${CMAKE_BINARY_DIR}/test-stray-root")

# The wizard's host scan where ICMP may not be sent (root; skipped without).
add_executable(newws_icmp_rights_tests ${CMAKE_CURRENT_LIST_DIR}/ws_icmp_rights_test.cpp)
target_link_libraries(newws_icmp_rights_tests PRIVATE ktshellui ktshelltest Qt6::Test kttest kt_stray_root GTest::gtest GTest::gtest_main)
target_compile_definitions(newws_icmp_rights_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_test(NAME newws_icmp_rights
  COMMAND ${CMAKE_SOURCE_DIR}/console/tools/icmp_rights_test.sh $<TARGET_FILE:newws_icmp_rights_tests>)
set_tests_properties(newws_icmp_rights PROPERTIES LABELS wizards SKIP_RETURN_CODE 77 TIMEOUT 180
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELTRANE_ROOT=${CMAKE_BINARY_DIR}/test-stray-root")
