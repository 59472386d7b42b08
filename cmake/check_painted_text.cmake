# Checks that a library of app/ paints no text past the kit (written beside
# the include check by kestrova_finish_layers):
#   cmake -DRULES=<file> [-DAPP_DIR=<app/>] [-DSTAMP=<file>] -P check_painted_text.cmake
# A painter lays a text out as one line of the interface's direction: in a
# line that reads right to left the digit groups of "1 200" come apart
# ("200 1") and a sign goes to the other end ("3-"). kit::drawText paints
# the text with its numbers kept whole, and takes the same box, flags and
# options. Outside app/kit every text is painted through it: this fails on a
# drawText called on a painter (p.drawText, p->drawText, QPainter::drawText),
# listing each one. A free drawText (kit::drawText, or one brought in by a
# using declaration) is the kit's. Comments and string literals are not read.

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

# The kit paints the texts.
if(name STREQUAL "kit")
  return()
endif()

set(after "[ \t]*[(]")
set(patterns
  "(\\.|->)[ \t]*drawText${after}"
  "(^|[^A-Za-z0-9_])QPainter[ \t]*::[ \t]*drawText([^A-Za-z0-9_]|$)")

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
        string(APPEND problems "${shown}:${number}: a text painted past the kit (${code}): paint it with kit::drawText\n")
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
  message(FATAL_ERROR "app/${name} paints texts whose numbers may read out of order (see above)")
endif()
