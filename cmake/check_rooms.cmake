# Checks the rules the rooms of the source tree keep (cmake/rooms.cmake):
#   - no file of a Qt-free room, and no source of a Qt-free library (nor the
#     header of the same name), includes a Qt header;
#   - a file includes headers of its own room or of rooms on lower floors
#     only: never of its own floor or above, so no area includes
#     console/shell and no room includes its own upper floors;
#   - every folder with sources is a room of the table.
# Every source extension is read (.h, .hpp, .hh, .hxx, .inl, .ipp, .tpp,
# .cpp, .cc, .cxx, .c). An include names a file of the tree as the compiler
# finds it: a quoted one beside the including file first ("../shell/x.h"),
# then from the tree's top; an angle one (<console/shell/x.h>) from the
# tree's top. The Qt rule follows the tree's headers one step: a Qt-free file
# includes no header of the tree that includes a Qt header itself.
# Test files (*_test.cpp, fixtures and test support headers) may include
# upward, but not console/shell (tests that drive the whole console live in
# tests/); the Qt rule holds for them in Qt-free rooms too.
#
#   cmake -DSOURCE_DIR=<tree> [-DTARGET_FILES=<list file>] -P check_rooms.cmake
#
# TARGET_FILES (written at configure time) lists the sources of the Qt-free
# libraries, one absolute path a line; a line "missing <target>" names a
# listed library that no longer exists. Exits with an error that names every
# offending file, line and include; prints "rooms: <n> files keep the rules"
# otherwise.
cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_rooms: SOURCE_DIR is not set")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/rooms.cmake")

set(room_names "")
foreach(entry IN LISTS KT_ROOMS)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 room)
  list(GET fields 1 floor)
  list(GET fields 2 qt)
  list(APPEND room_names "${room}")
  set("floor_of_${room}" "${floor}")
  set("qt_of_${room}" "${qt}")
endforeach()

set(faults "")
macro(fault text)
  list(APPEND faults "${text}")
endmacro()

# A Qt header: <QWidget>, <QtCore/qglobal.h>, <qpainter.h>.
set(qt_include_regex "^[ \t]*#[ \t]*include[ \t]*<(Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>]*|q[a-z0-9_]*\\.h)>")
set(any_include_regex "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
set(source_globs h hpp hh hxx inl ipp tpp cpp cc cxx c)
set(source_ext_regex "\\.(h|hpp|hh|hxx|inl|ipp|tpp|cpp|cc|cxx|c)$")
set(test_file_regex "(_test\\.[a-z]+|_fixture\\.[a-z]+|fixture\\.[a-z]+|test_support\\.[a-z]+|_test_util\\.[a-z]+|^service/model_stress\\.cpp)$")

# The file of the tree that `relative`'s include of `included` names (a
# path from the tree's top), or "" when it names none (a system or
# generated header). `quote` is "\"" or "<".
function(resolve_include relative quote included out)
  set(${out} "" PARENT_SCOPE)
  get_filename_component(dir "${relative}" DIRECTORY)
  set(candidates "")
  if(quote STREQUAL "\"")
    if(dir STREQUAL "")
      list(APPEND candidates "${included}")
    else()
      list(APPEND candidates "${dir}/${included}")
    endif()
  endif()
  list(APPEND candidates "${included}")
  foreach(candidate IN LISTS candidates)
    cmake_path(NORMAL_PATH candidate)
    if(candidate MATCHES "^\\.\\./" OR IS_ABSOLUTE "${candidate}")
      continue()
    endif()
    if(EXISTS "${SOURCE_DIR}/${candidate}" AND NOT IS_DIRECTORY "${SOURCE_DIR}/${candidate}")
      set(${out} "${candidate}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# The first Qt include line of `relative`, or "" (kept per file).
function(qt_line_of relative out)
  if(DEFINED "qt_line_${relative}")
    set(${out} "${qt_line_${relative}}" PARENT_SCOPE)
    return()
  endif()
  set(found "")
  file(STRINGS "${SOURCE_DIR}/${relative}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*<[Qq]")
  foreach(line IN LISTS lines)
    if(line MATCHES "${qt_include_regex}")
      string(STRIP "${line}" found)
      break()
    endif()
  endforeach()
  set("qt_line_${relative}" "${found}" PARENT_SCOPE)
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The includes of `relative` that name files of the tree: "<line>|<file>"
# entries.
function(tree_includes_of relative out)
  set(found "")
  file(STRINGS "${SOURCE_DIR}/${relative}" lines REGEX "${any_include_regex}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "${any_include_regex}")
      continue()
    endif()
    set(quote "${CMAKE_MATCH_1}")
    set(included "${CMAKE_MATCH_2}")
    resolve_include("${relative}" "${quote}" "${included}" to)
    if(NOT to STREQUAL "")
      string(STRIP "${line}" line)
      string(REPLACE ";" "" line "${line}")
      list(APPEND found "${line}|${to}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# A Qt-free file: no Qt include of its own, and none in a header of the tree
# it includes.
function(check_qt_free relative why)
  qt_line_of("${relative}" line)
  if(NOT line STREQUAL "")
    set(faults "${faults};${relative}: ${line}: ${why} includes no Qt header" PARENT_SCOPE)
    return()
  endif()
  tree_includes_of("${relative}" includes)
  foreach(entry IN LISTS includes)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 include_line)
    list(GET fields 1 header)
    qt_line_of("${header}" line)
    if(NOT line STREQUAL "")
      set(faults "${faults};${relative}: ${include_line}: ${why} includes no Qt header, and ${header} has ${line}"
        PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# Every source folder of the tree, build folders and hidden ones left out.
file(GLOB tops RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(files "")
foreach(top IN LISTS tops)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${top}" OR top MATCHES "^(build|\\.)")
    continue()
  endif()
  set(globs "")
  foreach(ext IN LISTS source_globs)
    list(APPEND globs "${SOURCE_DIR}/${top}/*.${ext}")
  endforeach()
  file(GLOB_RECURSE found RELATIVE "${SOURCE_DIR}" ${globs})
  list(APPEND files ${found})
endforeach()
list(SORT files)

set(checked 0)
foreach(file IN LISTS files)
  get_filename_component(room "${file}" DIRECTORY)
  string(REGEX MATCH "^[^/]+" top "${room}")
  list(FIND KT_ABOVE_ROOMS "${top}" above)
  if(NOT above EQUAL -1)
    continue()
  endif()
  if(NOT DEFINED "floor_of_${room}")
    fault("${file}: the folder ${room} is no room of cmake/rooms.cmake (give it a floor there)")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  set(floor "${floor_of_${room}}")
  set(is_test FALSE)
  if(file MATCHES "${test_file_regex}")
    set(is_test TRUE)
  endif()
  if("${qt_of_${room}}" STREQUAL "qt-free")
    check_qt_free("${file}" "the Qt-free room ${room}")
  endif()
  tree_includes_of("${file}" includes)
  foreach(entry IN LISTS includes)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 line)
    list(GET fields 1 included)
    get_filename_component(to "${included}" DIRECTORY)
    if(to STREQUAL "" OR to STREQUAL room)
      continue()
    endif()
    if(is_test AND NOT to STREQUAL "console/shell")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" to_top "${to}")
    list(FIND KT_ABOVE_ROOMS "${to_top}" to_above)
    if(NOT to_above EQUAL -1)
      fault("${file}: ${line}: ${to_top}/ serves tests and tools only; ${room} includes nothing of it")
    elseif(NOT DEFINED "floor_of_${to}")
      fault("${file}: ${line}: ${to} is no room of cmake/rooms.cmake")
    elseif(to STREQUAL "console/shell")
      fault("${file}: ${line}: only the console's shell includes console/shell; ${room} reaches the view through an interface of its own")
    elseif(NOT "${floor_of_${to}}" LESS "${floor}")
      fault("${file}: ${line}: ${room} (floor ${floor}) includes ${to} (floor ${floor_of_${to}}): an include goes to a lower floor only")
    endif()
  endforeach()
endforeach()

if(TARGET_FILES)
  file(STRINGS "${TARGET_FILES}" target_lines)
  foreach(entry IN LISTS target_lines)
    if(entry MATCHES "^missing (.*)$")
      fault("cmake/rooms.cmake: the Qt-free library ${CMAKE_MATCH_1} is no target of the build")
      continue()
    endif()
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 target)
    list(GET fields 1 source)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
    if(NOT EXISTS "${source}" OR NOT relative MATCHES "${source_ext_regex}")
      continue()
    endif()
    check_qt_free("${relative}" "the Qt-free library ${target}")
    string(REGEX REPLACE "\\.[a-z]+$" "" stem "${relative}")
    foreach(ext h hpp hh hxx)
      set(header "${stem}.${ext}")
      if(NOT header STREQUAL relative AND EXISTS "${SOURCE_DIR}/${header}")
        check_qt_free("${header}" "the Qt-free library ${target}")
      endif()
    endforeach()
  endforeach()
endif()

list(REMOVE_DUPLICATES faults)
list(LENGTH faults count)
if(count GREATER 0)
  string(REPLACE ";" "\n  " text "${faults}")
  message(FATAL_ERROR "rooms: ${count} include(s) break the rules of cmake/rooms.cmake:\n  ${text}")
endif()
message(STATUS "rooms: ${checked} files keep the rules")
