# ktalarmsound: the console's alarm sound player, Qt-free, over platform/sound.
add_library(ktalarmsound STATIC ${CMAKE_CURRENT_LIST_DIR}/alarm_sound.cpp)
target_include_directories(ktalarmsound PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ktalarmsound PUBLIC platform_sound platform_base Threads::Threads)
target_link_libraries(ktpanes PUBLIC ktalarmsound)

kt_add_gtest(alarm_sound_tests LABELS panes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_sound_test.cpp
  LIBS ktalarmsound kttest)
