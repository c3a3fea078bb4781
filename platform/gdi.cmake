# Drawing layer: cairo and pangocairo for the pixels and the text, stb_image
# for pictures, libpng (over zlib) for PNG files.
pkg_check_modules(KT_GDI REQUIRED IMPORTED_TARGET cairo pangocairo libpng zlib)
find_path(KT_STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
find_library(KT_STB_LIBRARY stb REQUIRED)

list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/gdi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_bitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_memory_dc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_region.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_shapes.cpp)
list(APPEND PLATFORM_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/gdi_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gdi_shapes_test.cpp)
list(APPEND PLATFORM_LIBS PkgConfig::KT_GDI ${KT_STB_LIBRARY})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/gdi_bitmap.cpp ${CMAKE_CURRENT_LIST_DIR}/gdi_test.cpp
  PROPERTIES INCLUDE_DIRECTORIES ${KT_STB_INCLUDE_DIR})
