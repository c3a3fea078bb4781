# Every program as an operator starts it: the usage it prints on request, and
# its refusal of a user store it cannot read.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/programs_xproc_test.cpp)
add_dependencies(xproc_tests KeltraneService KeltraneLogger Remote RemoteConfig ktscript Keltrane Keltrane-Alerter
  BandrowHost ktregsvr default_layout)
find_package(SQLite3 REQUIRED)
target_link_libraries(xproc_tests PRIVATE SQLite::SQLite3)
