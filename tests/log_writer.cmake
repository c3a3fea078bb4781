# The log writer as the service starts it: a killed one reaped and its kept
# lines counted by the next, the service's line of its end whole on a full
# disk (a tmpfs in a mount namespace of the test's own), a refused Logs
# folder said on stderr with the advice for its state.
kt_add_gtest(log_writer_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/log_writer_xproc_test.cpp
  LIBS kttest ktlogformat
  ENVIRONMENT LC_ALL=C)
add_dependencies(log_writer_xproc_tests KeltraneService KeltraneLogger)
