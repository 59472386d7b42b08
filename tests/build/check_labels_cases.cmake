# Runs the label check of the build over a table of small sources and over
# app/ as it is:
#   cmake -DSOURCE_DIR=<repo> -DWORK_DIR=<scratch folder> -P check_labels_cases.cmake
set(script ${SOURCE_DIR}/cmake/check_labels.cmake)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

include(${CMAKE_CURRENT_LIST_DIR}/scan_cases.cmake)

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
check_cases("${cases}")

# A label spread over lines is found on the line that makes it, and a comment
# that spans lines is not read.
file(WRITE ${WORK_DIR}/lines.cpp "/* a QLabel(text)\n   new QLabel */\nvoid f()\n{\n    auto* l =\n        new QLabel(\n            text)\;\n}\n")
check(shell ${WORK_DIR}/lines.cpp)
if(NOT got STREQUAL refused OR NOT output MATCHES "lines.cpp:6:" OR output MATCHES "lines.cpp:[12]:")
  message(FATAL_ERROR "a label over several lines: ${got}\n${output}")
endif()

# Every library of app/ as it is passes.
check_app("label check")
