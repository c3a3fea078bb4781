# The service's web model fed by a real polling app's alarm notifications.
list(APPEND XPROC_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/service_model_xproc_test.cpp)
list(APPEND XPROC_HELPERS ktpollapp)
list(APPEND XPROC_LIBS ktservice)
