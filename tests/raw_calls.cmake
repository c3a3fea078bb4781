# Every file, folder, socket and library the programs keep, make or load is
# opened through the folder walk (platform/held_folder.h): a check that reads
# every source file of the programs fails on a raw call outside it
# (tests/raw_calls_test.py), and a test of that check plants one.
add_test(NAME raw_calls COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/raw_calls_test.py)
set_tests_properties(raw_calls PROPERTIES LABELS source ENVIRONMENT "KT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
add_test(NAME raw_calls_check COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/raw_calls_check_test.py)
set_tests_properties(raw_calls_check PROPERTIES LABELS source ENVIRONMENT "KT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# The process environment is changed only at a program's start, before its
# first thread (getenv reads it without a lock on every thread): a check that
# reads every source file fails on a change elsewhere (tests/env_writes_test.py),
# and a test of that check plants some.
add_test(NAME env_writes COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/env_writes_test.py)
set_tests_properties(env_writes PROPERTIES LABELS source ENVIRONMENT "KT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
add_test(NAME env_writes_check COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/env_writes_check_test.py)
set_tests_properties(env_writes_check PROPERTIES LABELS source ENVIRONMENT "KT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

# A text the programs put into a one-line field shows its start: a check that
# reads every source file fails on a raw write into a line edit elsewhere
# (tests/field_text_test.py), and a test of that check plants some.
add_test(NAME field_texts COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/field_text_test.py)
set_tests_properties(field_texts PROPERTIES LABELS source ENVIRONMENT "KT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
add_test(NAME field_texts_check COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/field_text_check_test.py)
set_tests_properties(field_texts_check PROPERTIES LABELS source ENVIRONMENT "KT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
