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

include(${CMAKE_CURRENT_LIST_DIR}/scan_library.cmake)

set(after "[ \t]*[(]")
set(patterns
  "(\\.|->)[ \t]*drawText${after}"
  "(^|[^A-Za-z0-9_])QPainter[ \t]*::[ \t]*drawText([^A-Za-z0-9_]|$)")

kestrova_scan_library("${patterns}" "a text painted past the kit" "paint it with kit::drawText"
  "paints texts whose numbers may read out of order")
