# Texts of remote agents' module descriptions and parameter lines.
target_sources(ktconfig PRIVATE ${CMAKE_CURRENT_LIST_DIR}/agent_modules.cpp)

kt_add_gtest(agent_modules_tests LABELS config
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/agent_modules_test.cpp
  LIBS ktconfig)
