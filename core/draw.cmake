# Graph drawing (class Draw) and its default data source over the history
# rings and summary files.
target_sources(KeltraneTarget PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_scales.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_data_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_source_targets.cpp)
target_sources(core_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/draw_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_scales_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw_real_source_test.cpp)
# draw.h draws on the drawing facility's device contexts.
target_link_libraries(KeltraneTarget PUBLIC platform_gdi)
