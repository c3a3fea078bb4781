# The rooms check on small trees, each with one fault (or none): the check
# must fail naming the file and the include, and pass a tree that keeps the
# rules (test files including upward among them).
#
#   cmake -DWORK_DIR=<scratch folder> -P check_rooms_test.cmake
cmake_minimum_required(VERSION 3.20)

if(NOT WORK_DIR)
  message(FATAL_ERROR "check_rooms_test: WORK_DIR is not set")
endif()
set(check "${CMAKE_CURRENT_LIST_DIR}/check_rooms.cmake")
set(failures "")

# A tree that keeps every rule.
set(base_files
  "platform/gdi.h|#pragma once"
  "console/config/store.h|#pragma once\n#include <string>\n#include \"platform/gdi.h\""
  "console/render/draw.h|#pragma once\n#include <vector>\n#include \"console/config/store.h\"\n#include \"generated_by_moc.h\""
  "console/canvas/window.h|#pragma once\n#include <QWidget>\n#include \"console/render/draw.h\""
  "console/canvas/window_test.cpp|#include <QTest>\n#include \"console/wizards/wizard.h\"\n#include \"tests/test_root.h\""
  "console/shell/view_test.cpp|#include \"console/shell/view.h\"\n#include \"tests/test_root.h\""
  "console/shell/view.h|#pragma once\n#include <QMainWindow>\n#include \"console/canvas/window.h\""
  "console/services/queue.cpp|#include <queue>\n#include \"console/config/store.h\""
  "console/canvas/window.cpp|#include \"window.h\"\n#include \"../render/draw.h\"\n#include <console/config/store.h>"
  "console/widgets/tooltip.h|#pragma once\n#include <QToolTip>"
  "tests/test_root.h|#include \"console/shell/view.h\"")

# Runs the check on the base tree plus `extra` files ("path|text" entries,
# "\n" for line breaks) and `targets` lines; `expect` is "ok" or a text the
# failure must hold.
function(run_case name expect extra targets)
  set(root "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${root}")
  foreach(entry IN LISTS base_files extra)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${entry}" ${from} -1 text)
    string(REPLACE "\\n" "\n" text "${text}")
    file(WRITE "${root}/${path}" "${text}\n")
  endforeach()
  set(target_args "")
  if(NOT targets STREQUAL "")
    string(REPLACE "@ROOT@" "${root}" targets "${targets}")
    string(REPLACE "," "\n" targets "${targets}")
    file(WRITE "${root}.targets" "${targets}\n")
    set(target_args "-DTARGET_FILES=${root}.targets")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${root} ${target_args} -P "${check}"
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${out}${err}")
  if(expect STREQUAL "ok")
    if(NOT result EQUAL 0)
      set(failures "${failures}\n${name}: the check failed a tree that keeps the rules: ${said}" PARENT_SCOPE)
    endif()
  elseif(result EQUAL 0)
    set(failures "${failures}\n${name}: the check passed; it should have said: ${expect}" PARENT_SCOPE)
  else()
    string(FIND "${said}" "${expect}" at)
    if(at EQUAL -1)
      set(failures "${failures}\n${name}: the failure does not say \"${expect}\": ${said}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

run_case(keeps_the_rules "ok" "" "")
run_case(qt_in_a_qt_free_room
  "console/render/picture.h: #include <QImage>: the Qt-free room console/render includes no Qt header"
  "console/render/picture.h|#pragma once\n#include <QImage>" "")
run_case(qt_module_header_in_a_qt_free_room
  "console/config/text.cpp: #include <QtCore/qstring.h>"
  "console/config/text.cpp|#include <QtCore/qstring.h>" "")
run_case(an_include_upward
  "console/services/copy.cpp: #include \"console/canvas/window.h\": console/services (floor 5) includes console/canvas (floor 7)"
  "console/services/copy.cpp|#include \"console/canvas/window.h\"" "")
run_case(an_include_on_the_same_floor
  "console/grids/grid.h: #include \"console/canvas/window.h\": console/grids (floor 7) includes console/canvas (floor 7)"
  "console/grids/grid.h|#pragma once\n#include \"console/canvas/window.h\"" "")
run_case(an_area_including_the_shell
  "console/canvas/insert.cpp: #include \"console/shell/view.h\": only the console's shell includes console/shell"
  "console/canvas/insert.cpp|#include \"console/canvas/window.h\"\n#include \"console/shell/view.h\"" "")
run_case(an_area_test_including_the_shell
  "console/grids/grid_test.cpp: #include \"console/shell/view.h\": only the console's shell includes console/shell"
  "console/grids/grid_test.cpp|#include \"console/shell/view.h\"" "")
run_case(the_web_image_including_the_canvas
  "webimage/images.cpp: #include \"console/canvas/window.h\": webimage (floor 6) includes console/canvas (floor 7)"
  "webimage/images.cpp|#include \"console/render/draw.h\"\n#include \"console/canvas/window.h\"" "")
run_case(a_program_file_including_test_support
  "service/main.cpp: #include \"tests/test_root.h\": tests/ serves tests and tools only"
  "service/main.cpp|#include \"tests/test_root.h\"" "")
run_case(a_folder_that_is_no_room
  "console/attic/old.h: the folder console/attic is no room"
  "console/attic/old.h|#pragma once" "")
run_case(qt_in_a_qt_free_library_of_a_widget_room
  "console/canvas/rules.h: #include <QRect>: the Qt-free library ktcanvascore includes no Qt header"
  "console/canvas/rules.cpp|#include \"console/canvas/rules.h\";console/canvas/rules.h|#pragma once\n#include <QRect>"
  "ktcanvascore|@ROOT@/console/canvas/rules.cpp")
run_case(a_qt_free_library_that_is_gone
  "the Qt-free library ktgone is no target of the build"
  "" "missing ktgone")

run_case(a_relative_include_of_the_shell
  "console/canvas/insert.cpp: #include \"../shell/view.h\": only the console's shell includes console/shell"
  "console/canvas/insert.cpp|#include \"../shell/view.h\"" "")
run_case(an_angle_include_of_the_shell
  "console/canvas/insert.cpp: #include <console/shell/view.h>: only the console's shell includes console/shell"
  "console/canvas/insert.cpp|#include <console/shell/view.h>" "")
run_case(a_relative_include_upward
  "console/services/copy.cpp: #include \"../canvas/window.h\": console/services (floor 5) includes console/canvas (floor 7)"
  "console/services/copy.cpp|#include \"../canvas/window.h\"" "")
run_case(an_include_upward_in_a_hpp_file
  "console/services/copy.hpp: #include \"console/canvas/window.h\": console/services (floor 5) includes console/canvas (floor 7)"
  "console/services/copy.hpp|#pragma once\n#include \"console/canvas/window.h\"" "")
run_case(qt_in_a_hpp_file_of_a_qt_free_room
  "console/render/picture.hpp: #include <QImage>: the Qt-free room console/render includes no Qt header"
  "console/render/picture.hpp|#pragma once\n#include <QImage>" "")
run_case(a_qt_free_room_including_a_header_with_qt
  "console/render/tip.cpp: #include \"console/widgets/tooltip.h\": the Qt-free room console/render includes no Qt header, and console/widgets/tooltip.h has #include <QToolTip>"
  "console/render/tip.cpp|#include \"console/widgets/tooltip.h\"" "")
run_case(a_qt_free_library_including_a_header_with_qt
  "console/canvas/rules.cpp: #include <console/widgets/tooltip.h>: the Qt-free library ktcanvascore includes no Qt header, and console/widgets/tooltip.h has #include <QToolTip>"
  "console/canvas/rules.cpp|#include <console/widgets/tooltip.h>"
  "ktcanvascore|@ROOT@/console/canvas/rules.cpp")

if(failures)
  message(FATAL_ERROR "rooms check:${failures}")
endif()
message(STATUS "rooms check: every case as expected")
