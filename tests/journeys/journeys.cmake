# The journeys: the programs as `make run` starts them (scripts/run.sh on a
# fresh root with the shipped default definition), driven only through a
# private X server (Xvfb, openbox, XTEST input) and read back from the screen,
# the clipboard, the store and the daily log. Each leaves the screenshots of
# its steps and the programs' logs in build/journeys/<name>/.
set(KT_JOURNEYS first_look watch_device raise_alarm find_devices change_type survive follow_log
  help_without_browser second_console damaged_store home_elsewhere edit_safely frame_placement stall store_trouble
  installed maximise_fit stop_while_waiting)
foreach(journey IN LISTS KT_JOURNEYS)
  add_test(NAME journey_${journey}
    COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/journey_${journey}.py)
  set_tests_properties(journey_${journey} PROPERTIES
    LABELS journeys
    TIMEOUT 600
    PROCESSORS 1
    SKIP_RETURN_CODE 77
    ENVIRONMENT "KT_BIN_DIR=${CMAKE_BINARY_DIR}/bin;KT_SOURCE_DIR=${CMAKE_SOURCE_DIR};KT_JOURNEY_DIR=${CMAKE_BINARY_DIR}/journeys;PYTHONDONTWRITEBYTECODE=1")
endforeach()
