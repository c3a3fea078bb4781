# The rules the rooms keep, checked by tests (label "rooms"): cmake/rooms.cmake
# holds the rooms, their floors and the Qt-free libraries; check_rooms.cmake
# reads every source's includes. Included last, once every target exists.
include(${CMAKE_CURRENT_LIST_DIR}/rooms.cmake)

# The sources of the Qt-free libraries, "<target>|<absolute path>" a line.
set(rooms_target_files "${CMAKE_BINARY_DIR}/rooms_qt_free_sources.txt")
set(rooms_lines "")
foreach(target IN LISTS KT_QT_FREE_TARGETS)
  if(NOT TARGET ${target})
    string(APPEND rooms_lines "missing ${target}\n")
    continue()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE)
    string(APPEND rooms_lines "${target}|${source}\n")
  endforeach()
endforeach()
file(CONFIGURE OUTPUT "${rooms_target_files}" CONTENT "${rooms_lines}")

add_test(NAME rooms_rules
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DTARGET_FILES=${rooms_target_files}
    -P ${CMAKE_CURRENT_LIST_DIR}/check_rooms.cmake)
add_test(NAME rooms_rules_catch_faults
  COMMAND ${CMAKE_COMMAND} -DWORK_DIR=${CMAKE_BINARY_DIR}/rooms-check
    -P ${CMAKE_CURRENT_LIST_DIR}/check_rooms_test.cmake)
set_tests_properties(rooms_rules rooms_rules_catch_faults PROPERTIES LABELS rooms TIMEOUT 120)

# Lines reach a log file by the log writer's one path (check_appenders.cmake).
add_test(NAME one_log_appender
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/check_appenders.cmake)
set_tests_properties(one_log_appender PROPERTIES LABELS rooms TIMEOUT 120)
