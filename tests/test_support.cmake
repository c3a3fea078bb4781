# What the tests of every area share: a temporary KELTRANE_ROOT, the children
# they start from the programs' folder (KT_BIN_DIR), free loopback ports, and
# the header-only helpers beside them (log_reader.h, qt_app.h).
add_library(kttest STATIC ${CMAKE_CURRENT_LIST_DIR}/test_root.cpp)
target_include_directories(kttest PUBLIC ${CMAKE_SOURCE_DIR})
target_compile_definitions(kttest PUBLIC KT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
target_link_libraries(kttest PUBLIC platform_base)

# The view's neighbours as the console's view tests give them: calls
# recorded, monitor and tool windows of a test's own (recording_neighbours.h).
find_package(Qt6 REQUIRED COMPONENTS Widgets)
add_library(ktshelltest STATIC
  ${CMAKE_CURRENT_LIST_DIR}/recording_neighbours.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recording_window.cpp)
target_link_libraries(ktshelltest PUBLIC ktshellui Qt6::Widgets)
