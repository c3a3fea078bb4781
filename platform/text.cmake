# Text encodings: the UTF-8 check and Latin-1 widening the script hosts share.
list(APPEND PLATFORM_SOURCES ${CMAKE_CURRENT_LIST_DIR}/text.cpp)
list(APPEND PLATFORM_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp)
