#pragma once

// Test classes register themselves here instead of each having a main():
// every area's test program (tests/<area>/test_*.cpp linked together) runs
// them. At the end of a test file, in place of QTEST_MAIN(MyTest):
//
//   KESTROVA_TEST(MyTest)            // a QApplication (widgets, screens)
//   KESTROVA_TEST_GUILESS(MyTest)    // a QCoreApplication
//   KESTROVA_TEST_APPLESS(MyTest)    // no application object
//   KESTROVA_TEST_WITH(MyTest, testsupport::TestApp::widgets, setUp)
//                                    // setUp() runs before the application
//                                    // object exists (environment, time zone)
//   #include "test_my.moc"
//
// `<area>_tests MyTest [QtTest options]` runs one class; without a class
// name the program runs every class, each in a process of its own. CTest
// has one entry per class, named <area>/<Class>.

#include <QList>
#include <QObject>
#include <QTest>

#include <functional>

namespace testsupport {

enum class TestApp { widgets, core, none };

struct TestClass {
    const char* name;
    TestApp app;
    std::function<QObject*()> make;
    void (*before)();
    const char* file;
};

bool registerTestClass(TestClass entry);
const QList<TestClass>& testClasses();
// The class this program runs (null until one runs).
void setRunningTestClass(const char* name);
const char* runningTestClass();

}  // namespace testsupport

#define KESTROVA_TEST_WITH(Class, App, Before)                                                     \
    static const bool kestrovaTestRegistered_##Class = ::testsupport::registerTestClass(            \
        {#Class, App, []() -> QObject* { return new Class; }, Before, __FILE__});

#define KESTROVA_TEST(Class) KESTROVA_TEST_WITH(Class, ::testsupport::TestApp::widgets, nullptr)
#define KESTROVA_TEST_GUILESS(Class) KESTROVA_TEST_WITH(Class, ::testsupport::TestApp::core, nullptr)
#define KESTROVA_TEST_APPLESS(Class) KESTROVA_TEST_WITH(Class, ::testsupport::TestApp::none, nullptr)

// A step a test waits for (QTRY_*) may take several seconds when the
// programs run instrumented, many at once, on a busy machine: waiting
// costs nothing when the step is quick, so the default wait is longer than
// the toolkit's 5 s. It stays well below the store's 20 s retry, so a test
// still cannot pass on a retry it did not ask for.
#define KESTROVA_TRY_TIMEOUT 12000
#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, KESTROVA_TRY_TIMEOUT)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, KESTROVA_TRY_TIMEOUT)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, KESTROVA_TRY_TIMEOUT)
