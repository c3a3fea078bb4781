# The runtime folder between the real programs (KeltraneService, the console
# through its own entry offscreen, the log writer, a test app): a user runtime
# folder too long for sockets, one of the known name made first by another
# user, none that fits; peers of another user refused on every pipe.
kt_add_gtest(runtime_folder_xproc_tests LABELS xproc shell
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_folder_xproc_test.cpp
  LIBS KeltraneTarget ktconfig ktlogformat ktwebproto kttest ktsnmpd_fixture
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(runtime_folder_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  KT_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(runtime_folder_xproc_tests ktconsoledriver KeltraneService KeltraneLogger ktapp default_layout)
