# Drawing: cairo and pangocairo for the pixels and the text, stb_image for
# pictures, libpng (over zlib) for PNG files.
pkg_check_modules(KT_GDI REQUIRED IMPORTED_TARGET GLOBAL cairo pangocairo libpng zlib)
find_path(KT_STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
find_library(KT_STB_LIBRARY stb REQUIRED)

add_library(platform_gdi SHARED
  ${CMAKE_CURRENT_LIST_DIR}/gdi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_bitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_memory_dc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_region.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_shapes.cpp)
set_target_properties(platform_gdi PROPERTIES OUTPUT_NAME KeltranePlatformGdi)
target_include_directories(platform_gdi PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_gdi PRIVATE PkgConfig::KT_GDI ${KT_STB_LIBRARY})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/gdi_bitmap.cpp ${CMAKE_CURRENT_LIST_DIR}/gdi_test.cpp
  PROPERTIES INCLUDE_DIRECTORIES ${KT_STB_INCLUDE_DIR})

target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/gdi_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_shapes_test.cpp)
# The tests read the PNG files back with stb_image.
target_link_libraries(platform_tests PRIVATE platform_gdi ${KT_STB_LIBRARY})
