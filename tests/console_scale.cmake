# The console joined to KeltraneService polling a few thousand targets of a
# real snmpd: it maps every ring in a few slab mappings and its two big lists
# show every target (ktconsoledriver through the console's own entry,
# offscreen).
kt_add_gtest(console_scale_xproc_tests LABELS xproc shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_scale_xproc_test.cpp
  LIBS KeltraneTarget ktconfig kttest ktsnmpd_fixture
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(console_scale_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(console_scale_xproc_tests ktconsoledriver KeltraneService KeltraneLogger default_layout)
