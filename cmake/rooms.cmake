# The rooms of the source tree and their floors (ARCHITECTURE.md draws them).
#
# A room is one folder of source files. A file may include the headers of its
# own room and of rooms on lower floors, never of its own floor or above:
# that keeps every arrow pointing down and the rooms free of circles. The
# console's shell (console/shell) is the top floor of the console: no area
# includes it; the view includes the areas.
#
# Each entry: "<folder>|<floor>|<qt>", qt being "qt-free" (no file of the room
# includes a Qt header) or "qt" (the room holds widgets; its Qt-free cores are
# the libraries of KT_QT_FREE_TARGETS).
#
# Test files (*_test.cpp and the test fixtures and support headers beside
# them) may include upward to drive whole windows, but not console/shell:
# tests that drive the whole console live in tests/. Files of tests/, bench/,
# fuzz/, examples/ and manual/ stand above every room.
#
# A new folder gets its line here, on the floor above the highest room it
# includes; `ctest -L rooms` says which include breaks a rule.
set(KT_ROOMS
  # 0: the platform layer, the images, the console's message numbers
  "platform|0|qt"
  "images|0|qt"
  "console/messages|0|qt-free"
  # 1: programs and pieces on the platform alone
  "logger|1|qt-free"
  "remote|1|qt"
  "testobjects|1|qt-free"
  "console/widgets|1|qt"
  "console/tools/icmp|1|qt-free"
  "console/panes/sound|1|qt-free"
  # 2: the core library and the alerter
  "core|2|qt-free"
  "alerter|2|qt"
  # 3: the console's store and the chart control
  "console/config|3|qt-free"
  "console/chart|3|qt"
  # 4: elements and the desk band
  "console/elements|4|qt-free"
  "deskband|4|qt"
  # 5: the workspace drawing, the console's shared services, the service
  "console/render|5|qt-free"
  "console/services|5|qt-free"
  "service|5|qt-free"
  # 6
  "console/helpers|6|qt"
  "webimage|6|qt-free"
  # 7
  "console/canvas|7|qt"
  "console/grids|7|qt"
  # 8
  "console/grids/actions|8|qt"
  "console/grids/items|8|qt"
  "console/grids/profiles|8|qt"
  "console/grids/properties|8|qt"
  "console/panes/logs|8|qt"
  "console/tools|8|qt"
  # 9
  "console/dialogs|9|qt"
  "console/panes/graphs|9|qt"
  "console/tools/dns|9|qt"
  "console/tools/snmp|9|qt"
  # 10
  "console/fence|10|qt"
  "console/panes/sidebar|10|qt"
  "console/wizards|10|qt"
  "console/wizards/newworkspace|10|qt"
  # 11
  "console/panes|11|qt"
  # 12: the console's application, frame and view
  "console/shell|12|qt")

# Folders above every room: they may include anything, and nothing includes
# them but test files.
set(KT_ABOVE_ROOMS tests bench fuzz examples manual)

# The Qt-free libraries of rooms that also hold widgets: their sources and
# the headers of the same name include no Qt header.
set(KT_QT_FREE_TARGETS
  platform_base platform_gdi platform_gss platform_perf platform_script platform_service platform_snmp ktnumbertext
  platform_sound
  ktremote ktscriptrun
  ktalerterproto
  ktchart
  ktcanvascore
  ktgridcore ktitemsrules ktprofilecore ktpropertycore ktpropertylive
  ktlogread
  kttools_core kttools_dns kttools_snmp
  ktdialogrules
  ktgraphbandscore ktalarmtilesmath
  ktfence ktfence_agent
  ktsidebarlogic ktalarmrows
  ktaddwizard_core ktwizards_core ktnewws_core ktnewws_scan
  ktshell)
