// Held sales at the till of the demo flower shop on the development server:
// the hold dialog, the narrow list with its rows and the desktop page with a
// draft, driven from the receipt panel, drawn in Russian and Arabic.

#include "test_registry.h"
#include "shell_fixture.h"
#include "../sales/demo_shop_env.h"

#include "core/api_client.h"
#include "core/disk.h"
#include "core/till_data.h"
#include "kit/button.h"
#include "kit/confirm_dialog.h"
#include "kit/navigator.h"
#include "kit/toast.h"
#include "kit/toolbar.h"
#include "stock/item_picker.h"
#include "till/cart.h"
#include "till/cart_keeper.h"
#include "till/held_dialog.h"
#include "till/held_format.h"
#include "till/held_page.h"
#include "till/held_sales.h"
#include "till/receipt_panel.h"
#include "till/till_hooks.h"
#include "till/till_screen.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

using testsupport::runTask;

QString text(const char* key) { return core::tr(QString::fromLatin1(key)); }

// The demo shop with the till screen shown and held sales of their own.
struct HeldTill {
    explicit HeldTill(const QString& lang = QStringLiteral("ru"))
    {
        salestest::DemoShopEnv::setLanguage(lang);
        till::tillCart().clear();
        tillData = std::make_unique<core::TillData>(env.store);
        held = std::make_unique<till::HeldSales>(env.store);
        till::heldEnv() = till::HeldEnv{held.get(), env.store, tillData.get()};
    }

    ~HeldTill()
    {
        kit::setToastScheduler({});
        if (!token.isEmpty()) core::Api::instance().setToken(token);
        env.window.close();
        QCoreApplication::processEvents();
        till::tillCart().clear();
        QTest::qWaitFor([this] { return !held->flushing() && !tillData->refreshing(); }, KESTROVA_TRY_TIMEOUT);
        QTest::qWait(100);
        till::heldEnv() = till::HeldEnv{};
        runTask(env.store->clearCatalog());
    }

    void open(int width, int height = 800)
    {
        screen = new till::TillScreen(env.store, tillData.get());
        env.show(screen, width, height);
        QTRY_VERIFY(till::CartKeeper::instance().restored());
    }

    // Two lines of the demo catalog, by variant.
    void fill(const QStringList& variants)
    {
        for (const QString& v : variants) till::tillCart().add(env.store->byVariant(v), 2);
    }

    // From here on nothing reaches the server (no session token), so local
    // entries stay local while the test looks at them.
    void cutOff()
    {
        token = core::Api::instance().token();
        core::Api::instance().setToken(QString());
    }

    QString toastText() const
    {
        kit::ToastBar* bar = kit::currentToast(const_cast<QWidget*>(&env.window));
        return bar ? bar->text() : QString();
    }
    bool toastIsError() const
    {
        kit::ToastBar* bar = kit::currentToast(const_cast<QWidget*>(&env.window));
        return bar && bar->isError();
    }

    salestest::DemoShopEnv env;
    std::unique_ptr<core::TillData> tillData;
    std::unique_ptr<till::HeldSales> held;
    till::TillScreen* screen = nullptr;
    QString token;
};

QJsonObject line(const QString& variantId, const QString& name, double qty, double price)
{
    return QJsonObject{{"variantId", variantId}, {"name", name}, {"quantity", qty}, {"unitPrice", price}};
}

// Local entries of the demo shop at its main shop.
QJsonObject localEntry(const QString& id, const QString& savedAt, const QJsonValue& label, const QJsonArray& lines,
                       const QString& state = QStringLiteral("pending"), const QString& error = {})
{
    QJsonObject e{{"id", id},          {"savedAt", savedAt},    {"label", label},
                  {"locationId", "loc-main"}, {"orgId", core::Session::instance().orgId()}, {"state", state},
                  {"lines", lines},    {"discountInput", 0},    {"discountIsPercent", false},
                  {"customer", QJsonValue::Null}};
    if (!error.isEmpty()) e.insert("error", error);
    return e;
}

}  // namespace

class HeldScreensTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { shelltest::setUpTheme(); }

    // The hold button parks the cart with its label and notes, clears it
    // and counts it in the panel's badge and menu.
    void holdDialog_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << "ru";
        QTest::newRow("ar") << "ar";
    }
    void holdDialog()
    {
        QFETCH(QString, lang);
        HeldTill till(lang);
        runTask(till.held->refresh());
        QCOMPARE(till.held->count(), 2);  // the demo shop's two held sales
        till.open(1280, 800);
        till.fill({"var-001-1", "var-004-1"});
        till::tillCart().setNotes(QStringLiteral("Ring the bell"));
        till::ReceiptPanel* panel = till.screen->panel();
        QTRY_COMPARE(panel->heldBadge()->text(), QStringLiteral("2"));
        QVERIFY(panel->holdButton()->isEnabled());

        panel->holdButton()->click();
        till::HoldDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = till.env.dialog<till::HoldDialog>()));
        QCOMPARE(dialog->notesField()->toPlainText(), QStringLiteral("Ring the bell"));
        QVERIFY(dialog->labelField()->text().isEmpty());
        QCOMPARE(dialog->labelField()->placeholderText(), text("fl_hold_label_hint"));
        QVERIFY(dialog->summaryLabel()->text().startsWith(QStringLiteral("2 ") + text("fl_lines") + QStringLiteral(" · ")));
        QVERIFY(till.env.showsText(text("fl_hold_label")));
        QVERIFY(till.env.rawKeys().isEmpty());
        QVERIFY(!testsupport::grabToPng(&till.env.window, QStringLiteral("held_hold_dialog_%1").arg(lang)).isEmpty());

        QTest::keyClicks(dialog->labelField(), QStringLiteral("  Table 4 "));
        QTest::keyClick(dialog->labelField(), Qt::Key_Return);  // Enter holds
        QTRY_VERIFY(till::tillCart().isEmpty());
        QTRY_COMPARE(till.toastText(), text("held_saved"));
        QCOMPARE(till.held->count(), 3);
        QJsonObject parked;
        for (const QJsonObject& e : till.held->all())
            if (e.value("label") == QJsonValue("Table 4")) parked = e;
        QCOMPARE(parked.value("notes").toString(), QStringLiteral("Ring the bell"));
        QCOMPARE(parked.value("lines").toArray().size(), 2);
        QTRY_COMPARE(panel->heldBadge()->text(), QStringLiteral("3"));
        const QList<QAction*> menu = panel->heldMenuActions();
        QCOMPARE(menu.first()->text(), text("v3_held_receipts") + QStringLiteral(" (3)"));
        // Uploaded in the background: the server has it once.
        QTRY_COMPARE(till.env.server.api().rows(core::Session::instance().orgId(), "heldSales").size(), 3);
        QTRY_VERIFY(till.held->local().isEmpty());
        QCOMPARE(till.held->count(), 3);
    }

    // Cancelling the dialog parks nothing.
    void holdDialogCancelled()
    {
        HeldTill till;
        till.open(1280, 800);
        till.fill({"var-001-1"});
        till.screen->panel()->holdButton()->click();
        till::HoldDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = till.env.dialog<till::HoldDialog>()));
        dialog->cancelButton()->click();
        QTRY_VERIFY(!till.env.dialog<till::HoldDialog>());
        QCOMPARE(till::tillCart().lines().size(), 1);
        QCOMPARE(till.held->local().size(), 0);
    }

    // The narrow list: rows with their states, lines and who held them;
    // resuming drops the items that left the catalog, never a bouquet.
    void narrowList_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << "ru";
        QTest::newRow("ar") << "ar";
    }
    void narrowList()
    {
        QFETCH(QString, lang);
        HeldTill till(lang);
        runTask(till.held->refresh());  // the demo shop's two, then offline
        till.cutOff();
        runTask(core::Disk::write("held", QJsonArray{
            localEntry("loc-1", "2026-12-14T11:00:00.000Z", "Anna, 2 bouquets",
                       QJsonArray{line("var-001-1", "Rose Freedom", 3, 18000), line("var-gone-1", "Old vase", 1, 50000),
                                  line("var-gone-2", "Old card", 2, 5000),
                                  QJsonObject{{"variantId", "bouquet:bl-002"}, {"listingId", "bl-002"}, {"name", "Spring tulips"},
                                              {"quantity", 1}, {"unitPrice", 260000}, {"parts", QJsonArray{}}}},
                       "error", "Rose Freedom"),
            localEntry("loc-2", "2026-12-14T12:00:00.000Z", QJsonValue::Null,
                       QJsonArray{line("var-004-2", "Tulip", 9, 9000)}),
        }));
        // A fresh service reads what is on the device.
        till.held = std::make_unique<till::HeldSales>(till.env.store);
        till::heldEnv().held = till.held.get();
        runTask(till.held->load());
        QCOMPARE(till.held->count(), 4);

        till.open(420, 800);
        till::hooks().showHeld(till.screen, till::tillCart());
        till::HeldSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = till.env.dialog<till::HeldSheet>()));
        QTRY_COMPARE(sheet->rows().size(), 4);
        const QList<till::HeldRow*> rows = sheet->rows();
        // Newest first: the queued one, then the refused one, then the server's.
        QCOMPARE(rows[0]->titleLabel()->text(), text("fl_no_label"));
        QCOMPARE(rows[0]->stateLabel()->text(), text("fl_held_queued"));
        QCOMPARE(rows[1]->titleLabel()->text(), QStringLiteral("Anna, 2 bouquets"));
        QCOMPARE(rows[1]->stateLabel()->text(), text("fl_held_device_only") + QStringLiteral(": Rose Freedom"));
        QVERIFY(rows[1]->findChild<QLabel*>("heldWarning"));
        QVERIFY(rows[2]->timeLabel()->text().endsWith(QStringLiteral(" · Dilnoza Karimova")));
        QVERIFY(!rows[2]->stateLabel()->isVisibleTo(rows[2]));
        QCOMPARE(rows[3]->titleLabel()->text(), QStringLiteral("Wedding order, pick-up at 5 · Dilnoza Karimova"));
        QVERIFY(rows[3]->timeLabel()->text().endsWith(QStringLiteral(" · Rustam Saidov")));
        rows[1]->setExpanded(true);
        QVERIFY(rows[1]->linesBox()->isVisibleTo(rows[1]));
        QVERIFY(rows[1]->summaryLabel()->text().startsWith(QStringLiteral("▴ 4 ")));
        QCoreApplication::processEvents();
        QVERIFY(till.env.rawKeys().isEmpty());
        QVERIFY(!testsupport::grabToPng(&till.env.window, QStringLiteral("held_narrow_list_%1").arg(lang)).isEmpty());

        // Delete asks first; cancelling keeps the entry, confirming drops it
        // and the list stays open without it.
        rows[0]->deleteButton()->click();
        kit::ConfirmDialog* ask = nullptr;
        QTRY_VERIFY((ask = till.env.dialog<kit::ConfirmDialog>()));
        QCOMPARE(ask->messageLabel()->text(), text("fl_no_label"));
        ask->cancelButton()->click();
        QTest::qWait(50);
        QCOMPARE(till.held->count(), 4);
        sheet->rows()[0]->deleteButton()->click();
        QTRY_VERIFY((ask = till.env.dialog<kit::ConfirmDialog>()));
        ask->confirmButton()->click();
        QTRY_COMPARE(sheet->rows().size(), 3);
        QVERIFY(till.env.dialog<till::HeldSheet>());

        // Resuming the refused one: two items left the catalog, the bouquet stays.
        // (The rebuilt rows are clicked once they are shown in place.)
        QTRY_VERIFY(sheet->rows()[0]->isVisible());
        QTest::mouseClick(sheet->rows()[0]->titleLabel(), Qt::LeftButton);
        QTRY_VERIFY(!till.env.dialog<till::HeldSheet>());
        QTRY_COMPARE(till.toastText(), text("held_dropped") + QStringLiteral(": 2"));
        QVERIFY(till.toastIsError());
        const till::Cart& cart = till::tillCart();
        QCOMPARE(cart.lines().size(), 2);
        QVERIFY(cart.lines().at(1)->isBouquet());
        QCOMPARE(till.held->count(), 2);

        // Resuming another one parks the cart on the till first.
        till::hooks().showHeld(till.screen, till::tillCart());
        QTRY_VERIFY((sheet = till.env.dialog<till::HeldSheet>()));
        QTest::mouseClick(sheet->rows()[0]->titleLabel(), Qt::LeftButton);
        QTRY_VERIFY(!till.env.dialog<till::HeldSheet>());
        QTRY_COMPARE(till.toastText(), text("fl_restored"));
        QCOMPARE(cart.lines().size(), 2);
        QCOMPARE(cart.lines().first()->item->variantId, QStringLiteral("var-008-1"));
        QCOMPARE(till.held->count(), 2);
        bool parked = false;
        for (const QJsonObject& e : till.held->all())
            parked = parked || (e.value("source") == QJsonValue("local") && e.value("label").isNull()
                                && e.value("lines").toArray().size() == 2);
        QVERIFY(parked);
    }

    // The desktop page: the newest held sale is selected, its draft is
    // edited and resumed into the till's cart with the customer's full record.
    void desktopPage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("ru") << "ru";
        QTest::newRow("ar") << "ar";
    }
    void desktopPage()
    {
        QFETCH(QString, lang);
        HeldTill till(lang);
        runTask(till.held->refresh());
        till.open(1280, 800);
        till.screen->panel()->heldMenuActions().first()->trigger();
        till::HeldReceiptsPage* page = nullptr;
        QTRY_VERIFY((page = till.env.dialog<till::HeldReceiptsPage>()));
        QTRY_COMPARE(page->cards().size(), 2);
        QCOMPARE(page->cards()[0]->title(), text("v3h_receipt_no") + QStringLiteral("002"));
        QVERIFY(page->cards()[0]->selected());
        QCOMPARE(page->cards()[1]->title(), QStringLiteral("Wedding order, pick-up at 5"));

        // The wedding order: its draft with the customer's personal discount.
        QTest::mouseClick(page->cards()[1], Qt::LeftButton);
        QTRY_VERIFY(page->cards()[1]->selected());
        QVERIFY(!page->cards()[0]->selected());
        till::Cart* draft = page->draft(*page->selected());
        QCOMPARE(draft->lines().size(), 2);
        QTRY_COMPARE(draft->personalPercent(), 10.0);
        QTRY_VERIFY(page->sidePanel()->findChild<QLabel*>("heldSideDiscount"));
        QCoreApplication::processEvents();
        QVERIFY(till.env.showsText(text("v3h_continue")));
        QVERIFY(till.env.rawKeys().isEmpty());
        QVERIFY(!testsupport::grabToPng(&till.env.window, QStringLiteral("held_page_%1").arg(lang)).isEmpty());

        // One more rose in the draft; the held sale itself is unchanged.
        QList<QToolButton*> plus = page->sidePanel()->findChildren<QToolButton*>("heldPlus");
        QCOMPARE(plus.size(), 2);
        plus.first()->click();
        QTRY_COMPARE(draft->lines().first()->quantity, 12.0);
        QCOMPARE(page->selected()->value("lines").toArray().first().toObject().value("quantity").toDouble(), 11.0);
        for (QToolButton* bin : page->sidePanel()->findChildren<QToolButton*>("heldBin")) QVERIFY(bin->isEnabled());

        page->continueButton()->click();
        QTRY_VERIFY(!till.env.dialog<till::HeldReceiptsPage>());
        QTRY_COMPARE(till.toastText(), text("fl_restored"));
        const till::Cart& cart = till::tillCart();
        QCOMPARE(cart.lines().size(), 2);
        QCOMPARE(cart.lines().first()->quantity, 12.0);
        QTRY_COMPARE(cart.personalPercent(), 10.0);
        QVERIFY(cart.customer()->contains("loyaltyAccount"));
        QCOMPARE(till.held->count(), 1);
        QTRY_COMPARE(till.env.server.api().rows(core::Session::instance().orgId(), "heldSales").size(), 1);
    }

    // A resume refused because a checkout holds the till's cart is not
    // reported as done: the list stays open, the held sale stays, the cart
    // is untouched. On the phone's list and on the desktop page.
    void resumeRefusedWhileLocked_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("phone list") << 420;
        QTest::newRow("desktop page") << 1280;
    }
    void resumeRefusedWhileLocked()
    {
        QFETCH(int, width);
        HeldTill till(QStringLiteral("en"));
        runTask(till.held->refresh());
        till.open(width, 800);
        QCOMPARE(till.held->count(), 2);
        till.fill({"var-001-1"});
        if (width < 1000) {
            till::hooks().showHeld(till.screen, till::tillCart());
            till::HeldSheet* sheet = nullptr;
            QTRY_VERIFY((sheet = till.env.dialog<till::HeldSheet>()));
            QTRY_COMPARE(sheet->rows().size(), 2);
            QTRY_VERIFY(sheet->rows()[0]->isVisible());
            QTest::qWait(50);
            till::tillCart().setLocked(true);  // a checkout took the cart meanwhile
            QTest::mouseClick(sheet->rows()[0]->titleLabel(), Qt::LeftButton);
        } else {
            till.screen->panel()->heldMenuActions().first()->trigger();
            till::HeldReceiptsPage* page = nullptr;
            QTRY_VERIFY((page = till.env.dialog<till::HeldReceiptsPage>()));
            QTRY_COMPARE(page->cards().size(), 2);
            till::tillCart().setLocked(true);
            page->continueButton()->click();
        }
        QTest::qWait(300);
        QVERIFY(width < 1000 ? bool(till.env.dialog<till::HeldSheet>()) : bool(till.env.dialog<till::HeldReceiptsPage>()));
        QVERIFY(till.toastText() != text("fl_restored"));
        QCOMPARE(till.held->count(), 2);
        QCOMPARE(till::tillCart().lines().size(), 1);
        QCOMPARE(till::tillCart().lines().first()->item->variantId, QStringLiteral("var-001-1"));
        till::tillCart().setLocked(false);
    }

    // Edits of a local entry's draft survive its upload: the draft and the
    // selection follow the entry from its local id to the server's.
    void draftFollowsUpload()
    {
        HeldTill till;
        runTask(till.held->refresh());
        till.open(1280, 800);
        till.cutOff();
        till.fill({"var-001-1"});
        runTask(till.held->hold(till::tillCart(), QStringLiteral("Local")));
        till::tillCart().clear();
        QString localId;
        for (const QJsonObject& e : till.held->all())
            if (e.value("label") == QJsonValue("Local")) localId = e.value("id").toString();
        QVERIFY(!localId.isEmpty());
        till::hooks().showHeld(till.screen, till::tillCart());
        till::HeldReceiptsPage* page = nullptr;
        QTRY_VERIFY((page = till.env.dialog<till::HeldReceiptsPage>()));
        page->select(localId);
        till::Cart* draft = page->draft(*page->selected());
        draft->setQty(draft->lines().first(), 5);

        // Back online: the entry goes up and is listed under the server's id.
        core::Api::instance().setToken(till.token);
        runTask(till.held->flush());
        QTRY_COMPARE(page->selected()->value("source").toString(), QStringLiteral("server"));
        QCOMPARE(page->selected()->value("label").toString(), QStringLiteral("Local"));
        QVERIFY(page->selected()->value("id").toString() != localId);
        QCOMPARE(page->draft(*page->selected()), draft);
        QCOMPARE(draft->lines().first()->quantity, 5.0);
        QVERIFY(page->sidePanel());
    }

    // Searching, adding an item to a draft, deleting until the page is empty.
    void pageSearchAddDelete()
    {
        HeldTill till;
        runTask(till.held->refresh());
        till.open(1280, 800);
        till::hooks().showHeld(till.screen, till::tillCart());
        till::HeldReceiptsPage* page = nullptr;
        QTRY_VERIFY((page = till.env.dialog<till::HeldReceiptsPage>()));
        QTRY_COMPARE(page->cards().size(), 2);

        // Nothing tapped yet: with every card hidden the side panel is empty.
        page->searchField()->setText(QStringLiteral("zzz"));
        QVERIFY(!page->sidePanel());
        page->searchField()->clear();
        QTest::mouseClick(page->cards()[0], Qt::LeftButton);
        QTest::keyClicks(page->searchField(), QStringLiteral("PEONY"));
        QCOMPARE(page->cards().size(), 1);
        QCOMPARE(page->cards().first()->title(), text("v3h_receipt_no") + QStringLiteral("002"));
        page->searchField()->setText(QStringLiteral("zzz"));
        QVERIFY(page->cards().isEmpty());
        QVERIFY(page->emptyLabel()->isVisibleTo(page));
        QCOMPARE(page->emptyLabel()->text(), text("not_found"));
        QVERIFY(page->sidePanel());  // the tapped entry stays in the side panel
        page->searchField()->clear();
        QCOMPARE(page->cards().size(), 2);

        // An item from the picker joins the draft. The picker lists the
        // process's catalog store.
        runTask(core::Store::instance().sync());
        till::Cart* draft = page->draft(*page->selected());
        const qsizetype before = draft->lines().size();
        page->addItemButton()->click();
        stock::ItemPicker* picker = nullptr;
        QTRY_VERIFY((picker = till.env.dialog<stock::ItemPicker>()));
        QTRY_VERIFY(!picker->candidates().isEmpty());
        int row = 0;
        while (picker->candidates().at(row)->variantId == draft->lines().first()->item->variantId) ++row;
        const QString chosen = picker->candidates().at(row)->variantId;
        picker->choose(row);
        QTRY_COMPARE(draft->lines().size(), before + 1);
        QCOMPARE(draft->lines().last()->item->variantId, chosen);
        QCOMPARE(draft->lines().last()->quantity, 1.0);

        // Deleting asks, then the next one is selected; the last leaves the page empty.
        for (int left = 1; left >= 0; --left) {
            page->deleteButton()->click();
            kit::ConfirmDialog* ask = nullptr;
            QTRY_VERIFY((ask = till.env.dialog<kit::ConfirmDialog>()));
            ask->confirmButton()->click();
            QTRY_COMPARE(page->cards().size(), left);
        }
        QCOMPARE(page->emptyLabel()->text(), text("held_empty"));
        QVERIFY(!page->sidePanel());
        QTRY_VERIFY(till.env.server.api().rows(core::Session::instance().orgId(), "heldSales").isEmpty());
        QTest::qWaitFor([] { return !core::Store::instance().busy(); }, KESTROVA_TRY_TIMEOUT);
        runTask(core::Store::instance().clearCatalog());
    }
};

KESTROVA_TEST(HeldScreensTest)
#include "test_held_screens.moc"
