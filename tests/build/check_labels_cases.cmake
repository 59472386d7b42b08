# Runs the label check of the build over a table of small sources and over
# app/ as it is:
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch folder> -P check_labels_cases.cmake
set(script ${SOURCE_DIR}/cmake/check_labels.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# Runs the check on the sources of a library named `name`; sets `got` to ok
# or refused.
function(check name sources)
  set(rules "name ${name}\n")
  foreach(s IN LISTS sources)
    string(APPEND rules "source ${s}\n")
  endforeach()
  file(WRITE ${WORK_DIR}/${name}.rules "${rules}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${WORK_DIR}/${name}.rules -P ${script}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    set(got ok PARENT_SCOPE)
  else()
    set(got refused PARENT_SCOPE)
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# library|expected|code (one line of a source)
set(cases
  "shell|refused|auto* l = new QLabel(text)@"
  "shell|refused|auto* l = new QLabel(text, parent)@"
  "shell|refused|auto* l = new QLabel@"
  "shell|refused|auto* l = new QLabel(row)@"
  "shell|refused|auto* l = new ::QLabel(text)@"
  "shell|refused|Row::Row(const QString& t, QWidget* p) : QLabel(t, p) {}"
  "shell|refused|class Name : public QLabel {"
  "shell|refused|class Name final : public QLabel"
  "shell|refused|QLabel label(text)@"
  "shell|refused|QLabel label@"
  "shell|refused|QLabel label{text}@"
  "shell|refused|layout->addWidget(new QLabel(QStringLiteral(\"a\")))@"
  "shell|refused|auto l = std::make_unique<QLabel>(text)@"
  "shell|refused|auto l = std::make_shared<QLabel>()@"
  "shell|refused|auto l = QSharedPointer<QLabel>::create(text)@"
  "shell|refused|class Name : public virtual QLabel {"
  "shell|refused|class Name : public QLabel, public Other {"
  "shell|refused|struct Name : QLabel {"
  "shell|refused|x = 1@ auto* l = new QLabel(text)@ // new QLabel"
  "root|refused|auto* l = new QLabel(text)@"
  "kit|ok|auto* l = new QLabel(text)@"
  "kit|ok|class PlainLabel : public QLabel {"
  "shell|ok|auto* l = new kit::PlainLabel(text, parent)@"
  "shell|ok|class Name : public kit::PlainLabel {"
  "shell|ok|QLabel* l = kit::plainLabel(text, kit::TextRole::bodySmall)@"
  "shell|ok|class QLabel@"
  "shell|ok|#include <QLabel>"
  "shell|ok|for (QLabel* l : findChildren<QLabel*>()) l->setText(QString())@"
  "shell|ok|auto* l = qobject_cast<QLabel*>(w)@"
  "shell|ok|connect(l, &QLabel::linkActivated, this, f)@"
  "shell|ok|QPointer<QLabel> label_@"
  "shell|ok|QPointer<QLabel>(label)->setText(text)@"
  "shell|ok|auto l = std::unique_ptr<QLabel>(kit::plainLabel(text, role))@"
  "shell|ok|virtual QLabel* titleLabel() const = 0@"
  "shell|ok|QLabel *label = new kit::PlainLabel(text)@"
  "shell|ok|const QLabel& l = *p@"
  "shell|ok|// new QLabel(text) would read markup"
  "shell|ok|/* QLabel(text) */ int x = 0@"
  "shell|ok|const char* css = \"QLabel { color: red@ }\"@"
  "shell|ok|auto* l = new QLabelled(text)@"
  "shell|ok|auto* l = new MyQLabel(text)@")
set(n 0)
foreach(c IN LISTS cases)
  math(EXPR n "${n} + 1")
  string(FIND "${c}" "|" first)
  string(SUBSTRING "${c}" 0 ${first} name)
  math(EXPR rest "${first} + 1")
  string(SUBSTRING "${c}" ${rest} -1 c)
  string(FIND "${c}" "|" second)
  string(SUBSTRING "${c}" 0 ${second} expected)
  math(EXPR rest "${second} + 1")
  string(SUBSTRING "${c}" ${rest} -1 code)
  # "@" stands for ";", which a list of cases cannot hold.
  string(REPLACE "@" ";" code "${code}")
  set(file ${WORK_DIR}/case${n}.cpp)
  file(WRITE ${file} "#include \"a.h\"\n\nvoid f()\n{\n    ${code}\n}\n")
  check(${name} ${file})
  if(NOT got STREQUAL expected)
    message(FATAL_ERROR "${name}: ${code}: expected ${expected}, got ${got}\n${output}")
  endif()
endforeach()

# A label spread over lines is found on the line that makes it, and a comment
# that spans lines is not read.
file(WRITE ${WORK_DIR}/lines.cpp "/* a QLabel(text)\n   new QLabel */\nvoid f()\n{\n    auto* l =\n        new QLabel(\n            text)\;\n}\n")
check(shell ${WORK_DIR}/lines.cpp)
if(NOT got STREQUAL refused OR NOT output MATCHES "lines.cpp:6:" OR output MATCHES "lines.cpp:[12]:")
  message(FATAL_ERROR "a label over several lines: ${got}\n${output}")
endif()

# Every library of app/ as it is passes.
file(GLOB folders LIST_DIRECTORIES true ${SOURCE_DIR}/app/*)
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${folder})
    continue()
  endif()
  get_filename_component(name ${folder} NAME)
  file(GLOB_RECURSE sources ${folder}/*.cpp ${folder}/*.h)
  check(${name} "${sources}")
  if(NOT got STREQUAL ok)
    message(FATAL_ERROR "app/${name} is refused:\n${output}")
  endif()
endforeach()
message(STATUS "label check: all cases hold")
