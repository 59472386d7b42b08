# The scan shared by the checks that a library of app/ leaves something to
# the kit (check_labels.cmake, check_painted_text.cmake). Included by them:
#   kestrova_scan_library(<patterns> <found> <fix> <fault>)
# reads the library's name and sources from RULES (a line "name <library>",
# a line "source <file>" for each source), passes over the kit itself, and
# fails listing every line of a .cpp or .h that matches one of the regular
# expressions in <patterns>, as "<file>:<line>: <found> (<code>): <fix>",
# then "app/<library> <fault>". Comments and string literals are not read.
# APP_DIR, when set, shortens the files shown; STAMP, when set, is removed on
# a failure.

cmake_minimum_required(VERSION 3.25)

function(kestrova_scan_library patterns found fix fault)
  file(STRINGS ${RULES} rule_lines)
  set(name "")
  set(sources)
  foreach(line IN LISTS rule_lines)
    if(line MATCHES "^name (.*)$")
      set(name ${CMAKE_MATCH_1})
    elseif(line MATCHES "^source (.*)$")
      list(APPEND sources ${CMAKE_MATCH_1})
    endif()
  endforeach()

  # The kit is where these are made.
  if(name STREQUAL "kit")
    return()
  endif()

  set(problems "")
  foreach(source IN LISTS sources)
    if(NOT EXISTS ${source} OR NOT source MATCHES "\\.(cpp|h)$")
      continue()
    endif()
    set(shown ${source})
    if(APP_DIR)
      file(RELATIVE_PATH shown ${APP_DIR}/.. ${source})
    endif()
    file(READ ${source} content)
    # Semicolons, backslashes and brackets would split or join the lines
    # as list items.
    string(REPLACE ";" "<semi>" content "${content}")
    string(REPLACE "\\" "<bs>" content "${content}")
    string(REPLACE "[" "<open>" content "${content}")
    string(REPLACE "]" "<close>" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(number 0)
    set(in_comment OFF)
    foreach(line IN LISTS lines)
      math(EXPR number "${number} + 1")
      string(REPLACE "<semi>" ";" line "${line}")
      string(REPLACE "<bs>" "\\" line "${line}")
      set(original "${line}")
      if(in_comment)
        string(FIND "${line}" "*/" end)
        if(end EQUAL -1)
          continue()
        endif()
        math(EXPR end "${end} + 2")
        string(SUBSTRING "${line}" ${end} -1 line)
        set(in_comment OFF)
      endif()
      # Character and string literals, then comments.
      string(REGEX REPLACE "'(\\\\.|[^'\\\\])'" "''" line "${line}")
      string(REGEX REPLACE "\"(\\\\.|[^\"\\\\])*\"" "\"\"" line "${line}")
      string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " line "${line}")
      string(REGEX REPLACE "//.*$" "" line "${line}")
      string(FIND "${line}" "/*" start)
      if(NOT start EQUAL -1)
        string(SUBSTRING "${line}" 0 ${start} line)
        set(in_comment ON)
      endif()
      foreach(pattern IN LISTS patterns)
        if(line MATCHES "${pattern}")
          string(STRIP "${original}" code)
          string(APPEND problems "${shown}:${number}: ${found} (${code}): ${fix}\n")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()

  if(problems)
    if(STAMP)
      file(REMOVE ${STAMP})
    endif()
    string(REPLACE "<open>" "[" problems "${problems}")
    string(REPLACE "<close>" "]" problems "${problems}")
    message(NOTICE "${problems}")
    message(FATAL_ERROR "app/${name} ${fault} (see above)")
  endif()
endfunction()
