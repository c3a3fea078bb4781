# Scripts and automation objects. The "JScript" engine is Duktape, compiled
# from the source Debian's duktape-dev ships. Debian's own duk_config.h (and its prebuilt library)
# leaves out the interrupt counter, so a looping script could not be stopped;
# the build copies the source and a duk_config.h that turns on
# DUK_USE_INTERRUPT_COUNTER and DUK_USE_EXEC_TIMEOUT_CHECK, with the check
# being ours (platform/script_duktape.cpp), into the build folder. Nothing of
# Duktape is kept in the source tree. The copies sit side by side because
# duktape.h includes "duk_config.h" from its own folder first.
set(KT_DUKTAPE_SOURCE_DIR /usr/share/duktape CACHE PATH "Folder of duktape.c, duktape.h and duk_config.h")
set(KT_DUKTAPE_DIR ${CMAKE_BINARY_DIR}/duktape)
foreach(f duktape.c duktape.h duk_config.h)
  if(NOT EXISTS ${KT_DUKTAPE_SOURCE_DIR}/${f})
    message(FATAL_ERROR "${KT_DUKTAPE_SOURCE_DIR}/${f} is missing: install duktape-dev (scripts/install-deps.sh)")
  endif()
endforeach()
configure_file(${KT_DUKTAPE_SOURCE_DIR}/duktape.c ${KT_DUKTAPE_DIR}/duktape.c COPYONLY)
configure_file(${KT_DUKTAPE_SOURCE_DIR}/duktape.h ${KT_DUKTAPE_DIR}/duktape.h COPYONLY)
file(READ ${KT_DUKTAPE_SOURCE_DIR}/duk_config.h KT_DUK_CONFIG)
function(kt_duk_config_replace from to)
  string(FIND "${KT_DUK_CONFIG}" "${from}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "duk_config.h has no line '${from}'")
  endif()
  string(REPLACE "${from}\n" "${to}\n" result "${KT_DUK_CONFIG}")
  set(KT_DUK_CONFIG "${result}" PARENT_SCOPE)
endfunction()
kt_duk_config_replace("#undef DUK_USE_INTERRUPT_COUNTER" "#define DUK_USE_INTERRUPT_COUNTER")
kt_duk_config_replace("#undef DUK_USE_EXEC_TIMEOUT_CHECK"
  "#if defined(__cplusplus)\nextern \"C\"\n#endif\nint keltrane_script_exec_timeout_check(void *udata);\n#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) keltrane_script_exec_timeout_check((udata))")
file(CONFIGURE OUTPUT ${KT_DUKTAPE_DIR}/duk_config.h CONTENT "${KT_DUK_CONFIG}" @ONLY)

add_library(platform_script SHARED
  ${CMAKE_CURRENT_LIST_DIR}/com.cpp
  ${CMAKE_CURRENT_LIST_DIR}/com_inproc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_duktape.cpp
  ${KT_DUKTAPE_DIR}/duktape.c)
set_target_properties(platform_script PROPERTIES OUTPUT_NAME KeltranePlatformScript)
target_include_directories(platform_script PUBLIC ${CMAKE_SOURCE_DIR})
# Classes of in-process servers are found through the machine hive's class
# records and loaded with dlopen.
target_link_libraries(platform_script PUBLIC Threads::Threads platform_base PRIVATE m ${CMAKE_DL_LIBS})
# The servers the system ships in its library folder, registered on first
# use (com.h, registerShippedServers).
target_compile_definitions(platform_script PRIVATE
  KT_SHIPPED_SERVERS="$<TARGET_FILE_NAME:QuorvixObject>,$<TARGET_FILE_NAME:Bandrow>,$<TARGET_FILE_NAME:LumerantV2>")
# Duktape is not our code: its warnings are not ours to fix, so -Werror
# stays on for everything else.
set_source_files_properties(${KT_DUKTAPE_DIR}/duktape.c
  PROPERTIES COMPILE_OPTIONS "-w;-Wno-error")
# Its own undefined-behaviour reports (pointer arithmetic of its value
# stack) are not ours either: the sanitizer build keeps AddressSanitizer on
# it, so scripted definitions still run under the sanitizers.
if(KELTRANE_FUZZ)
  set_source_files_properties(${KT_DUKTAPE_DIR}/duktape.c
    PROPERTIES COMPILE_OPTIONS "-w;-Wno-error;-fno-sanitize=undefined")
endif()
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/script_duktape.cpp
  PROPERTIES INCLUDE_DIRECTORIES ${KT_DUKTAPE_DIR})

target_sources(platform_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/com_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/com_inproc_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_test.cpp)
target_link_libraries(platform_tests PRIVATE platform_script)
