#include "test_registry.h"

namespace testsupport {

namespace {

QList<TestClass>& table()
{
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

}  // namespace testsupport
