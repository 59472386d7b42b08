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

include(${CMAKE_CURRENT_LIST_DIR}/scan_library.cmake)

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

kestrova_scan_library("${patterns}" "a QLabel made outside the kit" "make it a kit::PlainLabel"
  "makes labels that may read outside text as markup")
