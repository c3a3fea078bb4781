# Checks that lines reach a log file by one path only: the log writer's
# store (logger/log_store.cpp, which appends each line whole through
# platform::held::appendWholeLines and takes back a part the disk refused).
# No other source of the programs opens a file for appending (O_APPEND, a
# C stream opened "a", a C++ stream with ios::app), except the files listed
# in `allowed` with their reason. Tests, benchmarks and fuzz targets are not
# read: they make fixtures.
#
#   cmake -DSOURCE_DIR=<tree> -P check_appenders.cmake
#
# Exits with an error naming every offending file and line; prints
# "appenders: <n> files read, none appends beside the one path" otherwise.
cmake_minimum_required(VERSION 3.20)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_appenders: SOURCE_DIR is not set")
endif()

set(allowed
  # the log writer's daily files
  logger/log_store.cpp
  # the band's private debug file, each line through appendWholeLines
  deskband/band_log.cpp
  # the flags are the caller's; the function opens through the held folder
  platform/held_folder.h
  # the tests' record of a store written outside an edit (KELTRANE_TEST_FAULTS)
  platform/registry_sqlite.cpp)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES false
  "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.c" "${SOURCE_DIR}/*.cc")
set(append_regex "O_APPEND|ios(_base)?::app|fopen[ \t]*\\([^;]*\"a[b+]*\"")
set(faults "")
set(count 0)
foreach(source IN LISTS sources)
  if(source MATCHES "^(build[^/]*|tests|bench|fuzz|\\.git)/" OR source MATCHES "_test\\.cpp$")
    continue()
  endif()
  math(EXPR count "${count} + 1")
  if(source IN_LIST allowed)
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "${append_regex}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND faults "${source}: ${line}")
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "appenders: a file is opened for appending beside the log writer's one path "
                      "(logger/log_store.cpp; a line written there is cut where the disk is full):\n  ${text}")
endif()
message(STATUS "appenders: ${count} files read, none appends beside the one path")
