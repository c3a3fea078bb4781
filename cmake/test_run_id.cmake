# Read by ctest itself, once for each invocation, before any test runs
# (a TEST_INCLUDE_FILES of the top folder: cmake/KeltraneTesting.cmake).
#
# It gives this invocation a mark of its own: ctest's pid and the tick at
# which it started (the pair is never reused while the machine runs), put in
# front of the value KELTRANE_TEST_RUN had when ctest started (`make test`'s
# own, or none). ctest's environment is every test's, so each test and every
# program it starts carries "<build>:ctest<pid>.<start>-<value>", and the
# cleanup of one invocation (tests/no_program_left.py) never sees the
# programs of another, in the same build folder or another; a ctest started
# by a test (a nested run) gets a mark of its own in front of its parent's.
execute_process(COMMAND sh -c "echo $PPID.$(cut -d' ' -f22 /proc/$PPID/stat)"
  OUTPUT_VARIABLE kt_ctest_id OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE kt_ctest_status)
if(kt_ctest_status EQUAL 0 AND NOT "$ENV{KT_CTEST_ID}" STREQUAL "${kt_ctest_id}")
  set(ENV{KT_CTEST_ID} "${kt_ctest_id}")
  set(ENV{KELTRANE_TEST_RUN} "ctest${kt_ctest_id}-$ENV{KELTRANE_TEST_RUN}")
endif()
