# The registry stand-in: one SQLite file per hive.
find_package(SQLite3 REQUIRED)
list(APPEND PLATFORM_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_sqlite.cpp)
list(APPEND PLATFORM_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp)
list(APPEND PLATFORM_LIBS SQLite::SQLite3)
