# Sample graphs rendered to PNG files for a person to look at (build/graphs),
# and the test that runs the renderer and checks every picture.
add_executable(render_graphs ${CMAKE_CURRENT_LIST_DIR}/render_graphs.cpp)
target_link_libraries(render_graphs PRIVATE KeltraneTarget)
target_compile_definitions(render_graphs PRIVATE KT_GRAPHS_DIR="${CMAKE_BINARY_DIR}/graphs")
add_dependencies(xproc_tests render_graphs)

# The same from real history rings and summary files in a root of its own.
add_executable(render_real_graphs ${CMAKE_CURRENT_LIST_DIR}/render_real_graphs.cpp)
target_link_libraries(render_real_graphs PRIVATE KeltraneTarget)
target_compile_definitions(render_real_graphs PRIVATE KT_GRAPHS_DIR="${CMAKE_BINARY_DIR}/graphs")
add_dependencies(xproc_tests render_real_graphs)

target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/render_graphs_test.cpp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/render_graphs_test.cpp
  PROPERTIES COMPILE_DEFINITIONS KT_GRAPHS_DIR="${CMAKE_BINARY_DIR}/graphs")
