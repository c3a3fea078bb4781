# The service manager stand-in: service records in the machine hive, pid
# files, systemd user units and the service process's own helpers.
add_library(platform_service SHARED
  ${CMAKE_CURRENT_LIST_DIR}/service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/service_posix.cpp)
set_target_properties(platform_service PROPERTIES OUTPUT_NAME KeltranePlatformService)
# service.h hands out the base's events.
target_link_libraries(platform_service PUBLIC platform_base)

target_sources(platform_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/service_test.cpp)
target_link_libraries(platform_tests PRIVATE platform_service)
