# The console's pipe helper against a real aquirer app (tests/ktapp); test
# windows through platform/ui, so it is a program of its own.
kt_add_gtest(pipe_client_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pipe_client_xproc_test.cpp
  LIBS ktconfig ktservices ktui kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
add_dependencies(pipe_client_xproc_tests ktapp)
