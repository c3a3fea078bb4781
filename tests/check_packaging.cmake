# Run by the packaging_needs test (tests/packaging.cmake).

# The library names `tool` prints for `file`: each match of `pattern`, with
# the name in its first group.
function(library_names tool file pattern out)
  execute_process(COMMAND ${tool} ${file} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${tool} ${file} failed (${rc})")
  endif()
  if(text MATCHES "not found")
    message(FATAL_ERROR "${file} needs a library the loader cannot find:\n${text}")
  endif()
  string(REGEX MATCHALL "${pattern}" lines "${text}")
  set(names)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "${pattern}" "\\1" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# The libraries `file` names itself (readelf -d).
function(direct_needs file out)
  library_names("${READELF};-d" ${file} "Shared library: \\[([^]]+)\\]" names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Every library the dynamic loader maps for `file`, by file name (ldd).
function(all_needs file out)
  library_names(${LDD} ${file} "([^ \t\n/]+\\.so[^ \t\n]*) =>" names)
  set(${out} ${names} PARENT_SCOPE)
endfunction()

function(refuse file patterns)
  get_filename_component(short ${file} NAME)
  all_needs(${file} names)
  foreach(name IN LISTS names)
    foreach(pattern IN LISTS patterns)
      if(name MATCHES "${pattern}")
        message(SEND_ERROR "${short} loads ${name}, which it must not need")
      endif()
    endforeach()
  endforeach()
endfunction()

foreach(program IN LISTS PROGRAMS)
  get_filename_component(short ${program} NAME)
  direct_needs(${program} direct)
  all_needs(${program} all)
  list(LENGTH all count)
  list(JOIN direct " " text)
  message(STATUS "${short} (${count} libraries in all) needs: ${text}")
endforeach()

foreach(program IN LISTS HEADLESS)
  refuse(${program} "^libKeltraneTarget\\.;^libcairo;^libpango;^libX11;^libnetsnmp")
endforeach()
refuse(${CORE} "^libQt")
