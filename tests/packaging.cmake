# What each program loads: the agent and the log writer run on computers
# without a desktop, so their shared-library needs (ldd, all levels) may not
# reach the core library, drawing, X11 or net-snmp, and the core library may
# not reach Qt. The test prints every program's direct needs (readelf -d).
find_program(KT_READELF readelf REQUIRED)
find_program(KT_LDD ldd REQUIRED)
add_test(NAME packaging_needs
  COMMAND ${CMAKE_COMMAND}
    -DREADELF=${KT_READELF} -DLDD=${KT_LDD}
    "-DPROGRAMS=$<TARGET_FILE:Remote>;$<TARGET_FILE:KeltraneLogger>;$<TARGET_FILE:ktscript>;$<TARGET_FILE:KeltraneService>;$<TARGET_FILE:Keltrane>;$<TARGET_FILE:KeltraneTarget>"
    "-DHEADLESS=$<TARGET_FILE:Remote>;$<TARGET_FILE:KeltraneLogger>"
    -DCORE=$<TARGET_FILE:KeltraneTarget>
    -P ${CMAKE_CURRENT_LIST_DIR}/check_packaging.cmake)
set_tests_properties(packaging_needs PROPERTIES LABELS packaging TIMEOUT 60)

# scripts/tsan-stress.sh uses ccache only when it is installed.
add_test(NAME tsan_stress_script_needs_no_ccache
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/tsan_stress_script_test.sh ${CMAKE_SOURCE_DIR})
set_tests_properties(tsan_stress_script_needs_no_ccache PROPERTIES LABELS packaging TIMEOUT 60)

# The files the programs' folder ships (examples/shipped_files.txt), found
# there after a build; the fence Sound action's siren played on ALSA's null
# device.
find_package(Qt6 REQUIRED COMPONENTS Gui)
kt_add_gtest(shipped_files_tests LABELS packaging
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipped_files_test.cpp
  LIBS ktfence ktrender kthelpers ktalarmsound platform_sound kttest
  ENVIRONMENT QT_QPA_PLATFORM=offscreen)
target_compile_definitions(shipped_files_tests PRIVATE KT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
add_dependencies(shipped_files_tests assets manual)

# `make run`'s script stops the console, then the service, on Ctrl-C, also
# when the console's window was closed a moment before.
add_test(NAME run_script_stops_both_programs
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/run_script_test.py ${CMAKE_SOURCE_DIR})
set_tests_properties(run_script_stops_both_programs PROPERTIES LABELS packaging TIMEOUT 600)

# The installed tree: `cmake --install` into a temporary prefix, and the
# programs run from there (tests/install_test.py).
add_test(NAME installed_tree_runs
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/install_test.py ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
# It runs `make install` and `make uninstall`, whose manifest in the build
# folder cpack (the package test) writes too: never both at once.
set_tests_properties(installed_tree_runs PROPERTIES LABELS packaging TIMEOUT 600
  RESOURCE_LOCK kt_install_manifest)

# The Debian package made from the built tree, its file list, and where
# allowed (root) installed, run and purged (tests/package_test.py).
add_test(NAME debian_package COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/package_test.py ${CMAKE_BINARY_DIR})
set_tests_properties(debian_package PROPERTIES LABELS packaging TIMEOUT 900 RESOURCE_LOCK kt_install_manifest)
