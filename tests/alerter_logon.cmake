# The tray alerter's dialog (offscreen) against a real KeltraneService whose
# alerter log-on has no Kerberos key yet: the refusal's box names the cause,
# the daily log too, and the alerter logs on by itself once the key is given.
find_package(Qt6 REQUIRED COMPONENTS Test)
kt_add_gtest(alerter_logon_xproc_tests LABELS xproc alerter
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/alerter_logon_xproc_test.cpp
  LIBS ktalerterui ktkdc_fixture KeltraneTarget kttest Qt6::Test
  ENVIRONMENT QT_QPA_PLATFORM=offscreen LC_ALL=C)
target_compile_definitions(alerter_logon_xproc_tests PRIVATE KT_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
add_dependencies(alerter_logon_xproc_tests KeltraneService)
