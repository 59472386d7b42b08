/*
 * Keeps the registered test classes and the name of the running one.
 */
#include "test_registry.h"

namespace testsupport {

namespace {

QList<TestClass>& table()
{
    // Built on first use, so static initialisers in other files can register in any order.
    static QList<TestClass> classes;
    return classes;
}

}  // namespace

bool registerTestClass(TestClass entry)
{
    table().append(std::move(entry));
    return true;
}

const QList<TestClass>& testClasses() { return table(); }

namespace {
const char* runningClass = nullptr;
}

void setRunningTestClass(const char* name) { runningClass = name; }
const char* runningTestClass() { return runningClass; }

}  // namespace testsupport
