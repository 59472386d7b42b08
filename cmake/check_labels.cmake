# Checks that a library of app/ makes no label of its own (written beside
# the include check by kestrova_finish_layers):
#   cmake -DRULES=<file> [-DAPP_DIR=<app/>] [-DSTAMP=<file>] -P check_labels.cmake
# A label made with the toolkit's own class starts with a format that reads
# its text as markup, and builds that markup (loading the style sheets and
# images it names) the first time it is sized. Outside app/kit every label
# is a kit::PlainLabel, which is plain before it has a text: this fails on a
# QLabel constructed outside the kit (new QLabel, a QLabel object or
# temporary, std::make_unique<QLabel>, a class derived from QLabel), listing
# each one. A pointer to a label (a virtual function returning one, a
# QPointer<QLabel> made from one) makes none. Comments and string literals
# are not read.

cmake_minimum_required(VERSION 3.25)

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

# The kit makes the labels.
if(name STREQUAL "kit")
  return()
endif()

# Any character that cannot continue a name.
set(edge "(^|[^A-Za-z0-9_])")
set(after "([^A-Za-z0-9_]|$)")
set(patterns
  "${edge}new[ \t]+(::)?QLabel${after}"
  "${edge}QLabel[ \t]*[({]"
  "${edge}QLabel[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[({;,=]"
  "${edge}(public|protected|private|virtual)[ \t]+(::)?QLabel[ \t\r]*([{,]|$)"
  "${edge}make_(unique|shared)[ \t]*<[ \t]*(::)?QLabel[ \t]*>"
  "<[ \t]*(::)?QLabel[ \t]*>[ \t]*::[ \t]*create[ \t]*[(]")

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
        string(APPEND problems "${shown}:${number}: a QLabel made outside the kit (${code}): make it a kit::PlainLabel\n")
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
  message(FATAL_ERROR "app/${name} makes labels that may read outside text as markup (see above)")
endif()
