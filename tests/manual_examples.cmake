# The manual's script examples and the agent's command map entry, taken from
# the pages and run by the real ktscript and Remote.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/manual_examples_xproc_test.cpp)
add_dependencies(xproc_tests ktscript ktregsvr QuorvixObject Remote)

# The agent's side of the remote agents' page: its settings and command map
# typed into RemoteConfig's windows, then the real agent.
find_package(Qt6 REQUIRED COMPONENTS Test)
kt_add_gtest(manual_remote_xproc_tests LABELS xproc
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/manual_remote_xproc_test.cpp
  LIBS ktremoteconfig Qt6::Test kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(manual_remote_xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(manual_remote_xproc_tests ktscript Remote)
