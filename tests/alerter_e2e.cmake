# The alerter end to end: KeltraneService polling the default definition and
# the real Keltrane-Alerter (offscreen) logged on through a throw-away
# Kerberos realm.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/alerter_e2e_xproc_test.cpp)
list(APPEND XPROC_HELPERS KeltraneService Keltrane-Alerter default_layout)
list(APPEND XPROC_LIBS ktkdc_fixture)
list(APPEND XPROC_LIBS ktconfig)
