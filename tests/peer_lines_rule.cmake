# Every line a peer can cause passes the one peer gate: every listener marks
# its peers' lines, none writes past the logger, and no other counter of
# lines exists (tests/peer_lines_rule_test.py); the check fails on planted
# faults too.
add_test(NAME peer_lines_rule COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/peer_lines_rule_test.py)
add_test(NAME peer_lines_rule_catch_faults COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/peer_lines_rule_test.py --catch-faults)
set_tests_properties(peer_lines_rule peer_lines_rule_catch_faults PROPERTIES LABELS source
  ENVIRONMENT "KT_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
