# platform/sound: WAV files played through ALSA. Its own library, so only the
# console links the sound system.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)

add_library(platform_sound SHARED ${CMAKE_CURRENT_LIST_DIR}/sound_alsa.cpp)
set_target_properties(platform_sound PROPERTIES OUTPUT_NAME KeltranePlatformSound)
target_include_directories(platform_sound PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_sound PRIVATE PkgConfig::ALSA)

target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp)
target_link_libraries(platform_tests PRIVATE platform_sound)
