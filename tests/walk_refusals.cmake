# A second local user against programs run as root: the folders the programs
# keep are refused, with why and what to do, when that user could change them.
kt_add_gtest(walk_refusals_xproc_tests LABELS xproc shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/walk_refusals_xproc_test.cpp
  LIBS kttest)
add_dependencies(walk_refusals_xproc_tests Remote KeltraneService KeltraneLogger Keltrane-Alerter)
