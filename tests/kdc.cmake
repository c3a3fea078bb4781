# A throw-away Kerberos realm on loopback (tests/kdc_fixture.h), for the
# alerter's log-on tests of every area.
add_library(ktkdc_fixture STATIC ${CMAKE_CURRENT_LIST_DIR}/kdc_fixture.cpp)
target_include_directories(ktkdc_fixture PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(ktkdc_fixture PUBLIC kttest)
