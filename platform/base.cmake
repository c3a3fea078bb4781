# The base facility: folders (paths), the injectable clock, processes, the
# registry (one SQLite file per hive), message-mode named pipes over
# Unix-domain sockets, shared maps, named locks and events, and host names and
# local addresses, the process's capabilities, ICMP echo (through ping sockets or the ICMP helper), DNS queries to one server, the UTF-8 and Latin-1 text helper of the script
# hosts, and MD5 digests (the console's stored passwords and the passive
# agents' log-on speak them on both sides).
find_package(SQLite3 REQUIRED)

add_library(platform_base SHARED
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dns.cpp
  ${CMAKE_CURRENT_LIST_DIR}/held_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/md5.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net_icmp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peer_lines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipe_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privileges_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_edits.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_sqlite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shared_secret.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shm.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shm_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shm_slab_pool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_posix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_failure.cpp)
set_target_properties(platform_base PROPERTIES OUTPUT_NAME KeltranePlatformBase)
target_include_directories(platform_base PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(platform_base PUBLIC Threads::Threads PRIVATE SQLite::SQLite3 resolv ${CMAKE_DL_LIBS})
# Where an installed tree keeps the programs and the shipped files, seen from
# the library folder (paths.h).
target_compile_definitions(platform_base PRIVATE KT_LIB_TO_BIN="${KT_LIB_TO_BIN}" KT_LIB_TO_DATA="${KT_LIB_TO_DATA}")

# KeltraneIcmp: the ICMP helper, the one program of the system given the
# raw-socket right (platform/icmp_helper_main.cpp). It links nothing of ours
# and carries no run path: a program given a file capability finds nothing
# through one. The programs that send echoes start it from the library
# folder, so it is built with the library.
add_executable(KeltraneIcmp ${CMAKE_CURRENT_LIST_DIR}/icmp_helper_main.cpp)
target_include_directories(KeltraneIcmp PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(KeltraneIcmp PROPERTIES SKIP_BUILD_RPATH ON INSTALL_RPATH "")
add_dependencies(platform_base KeltraneIcmp)

target_sources(platform_tests PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/held_folder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/md5_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/net_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/peer_lines_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pipe_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/privileges_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/registry_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shm_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sync_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp)
# registry_test.cpp opens the hive files with SQLite itself.
target_link_libraries(platform_tests PRIVATE platform_base SQLite::SQLite3)
