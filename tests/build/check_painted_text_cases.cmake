# Runs the painted text check of the build over a table of small sources and
# over app/ as it is:
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch folder> -P check_painted_text_cases.cmake
set(script ${SOURCE_DIR}/cmake/check_painted_text.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/scan_cases.cmake)

# library|expected|code (one line of a source)
set(cases
  "till|refused|p.drawText(r, f, t)@"
  "till|refused|p.drawText(r, Qt::AlignCenter, QString::number(n))@"
  "till|refused|painter->drawText(top, Qt::AlignLeft | Qt::AlignVCenter, text)@"
  "till|refused|p.drawText(box, text, option)@"
  "till|refused|p.drawText(QPointF(x, y), text)@"
  "till|refused|p.drawText(x, y, w, h, f, t)@"
  "till|refused|p.drawText(r, f, t, &bounds)@"
  "till|refused|p . drawText (r, f, t)@"
  "till|refused|QPainter(this).drawText(rect(), f, t)@"
  "till|refused|rows_.at(i).painter->drawText(r, f, t)@"
  "till|refused|p.save()@ p.drawText(r, f, t)@ // kit::drawText"
  "till|refused|auto paint = &QPainter::drawText@"
  "shell|refused|p.drawText(badge, text + QChar(0x200E), option)@"
  "account|refused|p.drawText(rect(), Qt::AlignCenter, letter)@"
  "root|refused|p.drawText(r, f, t)@"
  "kit|ok|p.drawText(r, f, t)@"
  "kit|ok|painter.drawText(box, flags, wholeNumbers(text))@"
  "till|ok|kit::drawText(p, r, f, t)@"
  "till|ok|kit::drawText(*painter, r, f, t)@"
  "till|ok|kit::drawText(p, box, text, option)@"
  "till|ok|::kit::drawText(p, r, f, t)@"
  "analytics|ok|style::drawText(p, r, f, t)@"
  "analytics|ok|drawText(p, r, f, t)@"
  "till|ok|// p.drawText(r, f, t) would read 1 200 as 200 1"
  "till|ok|/* p.drawText(r, f, t) */ int x = 0@"
  "till|ok|const char* s = \"p.drawText(r, f, t)\"@"
  "till|ok|p.drawTextItem(at, item)@"
  "till|ok|p.drawStaticText(at, text)@"
  "till|ok|p.redrawText(r)@"
  "till|ok|kit::drawScaledDown(p, box, Qt::AlignLeft, text)@")
check_cases("${cases}")

# A call spread over lines is found on the line that names it, and a comment
# that spans lines is not read.
file(WRITE ${WORK_DIR}/lines.cpp "/* p.drawText(r, f, t)\n   painter->drawText( */\nvoid f()\n{\n    kit::drawText(p, r, f,\n                  t)\;\n    p.drawText(\n        r, f, t)\;\n}\n")
check(till ${WORK_DIR}/lines.cpp)
if(NOT got STREQUAL refused OR NOT output MATCHES "lines.cpp:7:" OR output MATCHES "lines.cpp:[1-6]:")
  message(FATAL_ERROR "a call over several lines: ${got}\n${output}")
endif()

# Every library of app/ as it is passes.
check_app("painted text check")
