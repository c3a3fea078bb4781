# A graph deleted on a console's canvas in this process comes back through
# Undo under new ids that KeltraneService polls (offscreen platform).
find_package(Qt6 REQUIRED COMPONENTS Test)
kt_add_gtest(canvas_undo_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/canvas_undo_xproc_test.cpp
  LIBS ktcanvas Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(canvas_undo_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(canvas_undo_xproc_tests KeltraneService KeltraneLogger default_layout)

# Undo of a graph deletion gives the target back with its stamp and history;
# no summary folder outlives its target, also through a person's File > Open
# in the console (ktconsoledriver) beside a real KeltraneService (offscreen
# platform).
kt_add_gtest(undo_identity_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/undo_identity_xproc_test.cpp
  LIBS ktshellui ktshelltest ktcanvas Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(undo_identity_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(undo_identity_xproc_tests KeltraneService KeltraneLogger default_layout ktconsoledriver)
