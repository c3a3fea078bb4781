# The manual's tasks done as its pages tell them, on the real main frame
# beside KeltraneService and the real log writer polling the default
# definition, its SNMP target pointed at a real snmpd on loopback (offscreen
# platform). A program of its own: the console keeps
# core state in the process.
find_package(Qt6 REQUIRED COMPONENTS Test)
kt_add_gtest(manual_tasks_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/manual_tasks_xproc_test.cpp
  LIBS ktshellui ktshelltest ktlogformat Qt6::Test kttest ktsnmpd_fixture
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(manual_tasks_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(manual_tasks_xproc_tests KeltraneService KeltraneLogger default_layout)
