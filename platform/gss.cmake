# platform/gss: SPNEGO log-on contexts over MIT Kerberos's GSS-API. Its own
# library, so only the programs that log on link Kerberos.
pkg_check_modules(KRB5_GSSAPI REQUIRED IMPORTED_TARGET krb5-gssapi)

add_library(platform_gss SHARED ${CMAKE_CURRENT_LIST_DIR}/gss_krb5.cpp)
set_target_properties(platform_gss PROPERTIES OUTPUT_NAME KeltranePlatformGss)
target_include_directories(platform_gss PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_gss PUBLIC PkgConfig::KRB5_GSSAPI PRIVATE platform_base)
