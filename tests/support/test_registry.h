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

}  // namespace testsupport

#define KESTROVA_TEST_WITH(Class, App, Before)                                                     \
    static const bool kestrovaTestRegistered_##Class = ::testsupport::registerTestClass(            \
        {#Class, App, []() -> QObject* { return new Class; }, Before, __FILE__});

#define KESTROVA_TEST(Class) KESTROVA_TEST_WITH(Class, ::testsupport::TestApp::widgets, nullptr)
#define KESTROVA_TEST_GUILESS(Class) KESTROVA_TEST_WITH(Class, ::testsupport::TestApp::core, nullptr)
#define KESTROVA_TEST_APPLESS(Class) KESTROVA_TEST_WITH(Class, ::testsupport::TestApp::none, nullptr)
