# ktgraphbandscore: the arithmetic of the graph bands, the time ruler and the
# five-band printout, with the printout's drawing into a DC (Qt-free).
add_library(ktgraphbandscore STATIC
  ${CMAKE_CURRENT_LIST_DIR}/band_math.cpp
  ${CMAKE_CURRENT_LIST_DIR}/band_print.cpp)
target_include_directories(ktgraphbandscore PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ktgraphbandscore PUBLIC ktrender ktconfig platform_gdi KeltraneTarget)

kt_add_gtest(graph_bands_core_tests LABELS panes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/band_math_test.cpp ${CMAKE_CURRENT_LIST_DIR}/band_print_test.cpp
  LIBS ktgraphbandscore kttest)

find_package(Qt6 REQUIRED COMPONENTS Widgets Test PrintSupport)

# ktgraphbands: the band windows, the band column, the show-all window, the
# graph window and the time ruler.
add_library(ktgraphbands STATIC
  ${CMAKE_CURRENT_LIST_DIR}/all_graphs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ruler_slider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/show_all_graphs.cpp)
target_include_directories(ktgraphbands PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ktgraphbands PUBLIC ktgraphbandscore ktcanvas ktproperties ktwidgets ktimages ktmessages
  Qt6::Widgets)

kt_add_gtest(graph_bands_tests LABELS panes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/graph_bands_test.cpp
  LIBS ktgraphbands kttest Qt6::Test Qt6::PrintSupport
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(graph_bands_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
