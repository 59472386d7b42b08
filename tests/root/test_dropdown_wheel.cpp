// A mouse wheel that passes over a dropdown while the user scrolls a form
// scrolls the form and leaves the dropdown's value as it was, in every form
// that holds money or a person's data.

#include "test_registry.h"
#include "demo_env.h"
#include "shell_fixture.h"

#include "../till/cart_fixture.h"

#include "core/api_client.h"
#include "core/store.h"
#include "customers/customer_edit_screen.h"
#include "kit/store_fields_form.h"
#include "orders/order_form_screen.h"
#include "purchasing/supplier_payment.h"
#include "sales/sale_rules.h"
#include "sales/sale_widgets.h"
#include "till/cart.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>
#include <QtTest/qtestspontaneevent.h>

#include <memory>

namespace {

// The form, with a tall page under it, in a scroll area lower than both:
// there is always room to scroll down.
struct ScrolledForm {
    std::unique_ptr<QScrollArea> area = std::make_unique<QScrollArea>();

    explicit ScrolledForm(QWidget* form)
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->addWidget(form);
        column->addSpacing(2000);
        area->setWidgetResizable(true);
        area->setWidget(page);
        area->resize(1100, 480);  // wide: every form shows all its sections
        area->show();
        QVERIFY(QTest::qWaitForWindowExposed(area.get()));
    }
};

// The sum of every vertical scroll position above the box.
int scrolledAbove(QWidget* box)
{
    int sum = 0;
    for (QWidget* w = box->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QAbstractScrollArea*>(w)) sum += scroll->verticalScrollBar()->value();
    return sum;
}

// One notch of the wheel, down or up, over the middle of the box, as the
// window system delivers it (passed on to the parents when not taken).
void wheel(QComboBox* box, int notches)
{
    const QPointF at = QRectF(box->rect()).center();
    QWheelEvent event(at, box->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(box, &event);  // as QTest delivers its spontaneous key events
}

}  // namespace

class DropdownWheelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }

    // Each kind of dropdown: the wheel scrolls the form down and back up
    // over it; its value, what the form holds and the focus stay as they
    // were, and nothing reports a choice.
    void wheelScrollsTheFormNotTheDropdown_data()
    {
        QTest::addColumn<QString>("dropdown");
        for (const char* name : {"customer gender", "customer source", "order advance method", "return reason",
                                 "refund method", "supplier payment method", "supplier payment shift", "store field"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void wheelScrollsTheFormNotTheDropdown()
    {
        QFETCH(QString, dropdown);
        testsupport::DemoApiEnv env;
        QWidget* form = nullptr;
        QComboBox* box = nullptr;
        std::function<QString()> held;  // what the form would save
        std::function<QComboBox*()> find;
        QString chosen = QStringLiteral("<none>");
        QJsonObject fieldValues;
        till::Cart cart;
        core::Store& store = core::Store::instance();
        const QList<QJsonObject> methods{QJsonObject{{"id", "pm-cash"}, {"name", "Cash"}},
                                         QJsonObject{{"id", "pm-card"}, {"name", "Card"}},
                                         QJsonObject{{"id", "pm-qr"}, {"name", "QR"}}};

        testsupport::runTask(store.sync());  // payment methods, locations, shifts on
        if (dropdown.startsWith(QLatin1String("customer"))) {
            auto* editor = new customers::CustomerEditScreen();
            QSignalSpy loaded(editor, &customers::CustomerEditScreen::listsLoaded);
            form = editor;
            QVERIFY(loaded.wait(KESTROVA_TRY_TIMEOUT));
            const bool gender = dropdown.endsWith(QLatin1String("gender"));
            box = gender ? editor->genderChoice() : editor->sourceChoice();
            held = [editor, gender] { return gender ? editor->form().gender : editor->form().source(); };
        } else if (dropdown == QLatin1String("order advance method")) {
            QVERIFY(store.activePaymentMethods().size() >= 2);
            cart.add(tilltest::item("v1", 25000, "Rose"), 2);
            auto* order = new orders::OrderFormScreen(&cart, &store);
            QSignalSpy loaded(order, &orders::OrderFormScreen::listsLoaded);
            QVERIFY(loaded.wait(KESTROVA_TRY_TIMEOUT));
            form = order;
            find = [order] { return order->findChild<QComboBox*>(QStringLiteral("advanceMethod")); };
            held = [order] { return order->findChild<QComboBox*>(QStringLiteral("advanceMethod"))->currentText(); };
        } else if (dropdown == QLatin1String("return reason")) {
            form = new QWidget;
            auto* column = new QVBoxLayout(form);
            box = sales::widgets::reasonsBox(sales::returnReasons().at(1), [&chosen](const QString& r) { chosen = r; });
            column->addWidget(box);
            held = [&chosen] { return chosen; };
        } else if (dropdown == QLatin1String("refund method")) {
            form = new QWidget;
            auto* column = new QVBoxLayout(form);
            box = sales::widgets::methodsBox(methods, std::nullopt, [&chosen](const QString& m) { chosen = m; });
            column->addWidget(box);
            held = [&chosen] { return chosen; };
        } else if (dropdown.startsWith(QLatin1String("supplier payment"))) {
            const QString location = store.locations().value(0).value(QLatin1String("id")).toString();
            testsupport::runTask(core::Api::instance().post(QStringLiteral("/shifts/open"),
                                                            QJsonObject{{"locationId", location}, {"openingCash", 0}},
                                                            core::PostOptions{.queue = false}));
            auto* payment = new purchasing::PaymentDialog(QStringLiteral("sup-101"));
            QSignalSpy ready(payment, &purchasing::PaymentDialog::shiftsReady);
            form = payment;
            QVERIFY(ready.wait(KESTROVA_TRY_TIMEOUT));
            payment->setMethod(QStringLiteral("cash"));
            const bool shift = dropdown.endsWith(QLatin1String("shift"));
            if (shift) QVERIFY(!payment->openShifts().isEmpty());  // the demo shop has a shift open
            box = shift ? payment->shiftBox() : payment->methodBox();
            held = [payment, shift] { return shift ? payment->chosenShift() : payment->method(); };
        } else {
            const QJsonObject field{{"key", "occasion"},
                                    {"type", "select"},
                                    {"label", "Occasion"},
                                    {"options", QJsonArray{QJsonObject{{"value", "wedding"}, {"label", "Wedding"}},
                                                           QJsonObject{{"value", "birthday"}, {"label", "Birthday"}}}}};
            form = new kit::StoreFieldsForm({field}, &fieldValues, [&chosen] { chosen = QStringLiteral("changed"); });
            box = static_cast<kit::StoreFieldsForm*>(form)->selectFor(QStringLiteral("occasion"));
            held = [&fieldValues, &chosen] { return QJsonDocument(fieldValues).toJson() + chosen; };
        }
        ScrolledForm scrolled(form);
        if (QTest::currentTestFailed()) return;
        if (find) box = find();  // built once shown
        QVERIFY(box);
        QVERIFY2(box->count() >= 2, qPrintable(dropdown));
        box->clearFocus();
        scrolled.area->ensureWidgetVisible(box, 0, 0);
        QTRY_VERIFY(box->isVisible());

        const int index = box->currentIndex();
        const QString before = held();
        QSignalSpy activated(box, &QComboBox::activated);
        const int scrolledBefore = scrolledAbove(box);
        wheel(box, -1);
        QVERIFY2(scrolledAbove(box) > scrolledBefore, "the wheel scrolls the form");
        wheel(box, 1);
        QCOMPARE(box->currentIndex(), index);
        QCOMPARE(held(), before);
        QCOMPARE(activated.count(), 0);
        QVERIFY(!box->hasFocus());

        // The keyboard still steps a dropdown the user gave the focus.
        box->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(box->currentIndex() != index);
    }
};

KESTROVA_TEST(DropdownWheelTest)

#include "test_dropdown_wheel.moc"
