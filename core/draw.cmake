# Graph drawing (class Draw) and its default data source over the history
# rings and summary files.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_scales.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_data_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_source_targets.cpp)
list(APPEND CORE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/draw_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_scales_test.cpp)
