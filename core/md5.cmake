# cMD5: MD5 digests as upper-case hexadecimal text.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/md5.cpp)
list(APPEND CORE_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/md5_test.cpp)
