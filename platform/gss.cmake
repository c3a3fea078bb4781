# platform/gss: SPNEGO log-on contexts over MIT Kerberos's GSS-API. Its own
# library, so only the programs that log on link Kerberos.
pkg_check_modules(KRB5_GSSAPI REQUIRED krb5-gssapi)

add_library(platform_gss SHARED ${CMAKE_CURRENT_LIST_DIR}/gss_krb5.cpp)
set_target_properties(platform_gss PROPERTIES OUTPUT_NAME KeltranePlatformGss)
target_include_directories(platform_gss PUBLIC ${CMAKE_SOURCE_DIR})
# Kerberos's headers' folder comes as "-isystem <folder>" from pkg-config.
# Given as a compile option (the imported target's way), it stood in another
# place of the compile line in a configure that read it from the cache than
# in the first one, so the second configure of a build (`make install` after
# `make test`) rebuilt every file that includes it. Taken as a system include
# folder, it is the same line every time.
set(kt_krb5_includes "")
set(kt_next_is_folder OFF)
foreach(flag IN LISTS KRB5_GSSAPI_CFLAGS)
  if(kt_next_is_folder)
    list(APPEND kt_krb5_includes "${flag}")
    set(kt_next_is_folder OFF)
  elseif(flag STREQUAL "-isystem" OR flag STREQUAL "-I")
    set(kt_next_is_folder ON)
  elseif(flag MATCHES "^-(isystem|I)(.+)$")
    list(APPEND kt_krb5_includes "${CMAKE_MATCH_2}")
  endif()
endforeach()
target_include_directories(platform_gss SYSTEM PUBLIC ${kt_krb5_includes})
target_link_libraries(platform_gss PUBLIC ${KRB5_GSSAPI_LINK_LIBRARIES} PRIVATE platform_base)
