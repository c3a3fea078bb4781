# The alerter end to end: KeltraneService polling the default definition and
# the real Keltrane-Alerter (offscreen) logged on through a throw-away
# Kerberos realm.
target_sources(xproc_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/alerter_e2e_xproc_test.cpp)
add_dependencies(xproc_tests KeltraneService Keltrane-Alerter default_layout)
target_link_libraries(xproc_tests PRIVATE ktkdc_fixture ktconfig ktalerterproto)
add_dependencies(xproc_tests ktpollapp)
target_compile_definitions(xproc_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
