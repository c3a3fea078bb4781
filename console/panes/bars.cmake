# ktbottombar: the bottom bar (its alarm grid and live log list) on the
# docking bar frame of console/widgets.
add_library(ktbottombar STATIC ${CMAKE_CURRENT_LIST_DIR}/bottom_bar.cpp)
target_include_directories(ktbottombar PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ktbottombar PUBLIC ktalarmlists ktpanes ktwidgets ktimages Qt6::Widgets)
