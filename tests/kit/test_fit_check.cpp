// The screen tests' check that texts fit: what it catches and what it lets
// pass (text cut on purpose with a tooltip, wrapped text, hidden or
// scrolled-away widgets), and its round of languages on a grab.
#include "test_registry.h"
#include "screens.h"
#include "core/translations.h"
#include "core/ui_language.h"
#include "kit/button.h"
#include "kit/retranslate.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/toolbar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using FitFill = std::function<void(QWidget*)>;
// Lets a std::function be a column of test data, for addColumn and QFETCH.
Q_DECLARE_METATYPE(FitFill)

namespace {

// Much wider than the 60 to 80 pixel boxes below. Expected faults quote its first words, so a
// change here must be carried over to those rows.
const QString kLongText = QStringLiteral("Cash register shift history for the whole week");

// A 300 x 120 window holding what `fill` puts in it.
std::unique_ptr<QWidget> fitWindow(const FitFill& fill)
{
    auto window = std::make_unique<QWidget>();
    // Part of the expected fault text, as in "QWidget#window".
    window->setObjectName(QStringLiteral("window"));
    // Filled before show(), because children added to a window already visible would stay hidden
    // until shown themselves.
    fill(window.get());
    window->resize(300, 120);
    window->show();
    // Handling one event can post another, such as a layout request, so the queue is run several
    // times before anything is measured.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    return window;
}

// Paints kLongText itself, cut to its width.
class FitPaintedText : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The text exists only in this call and not in any property of the widget, so a check can
    // learn of it only from the painting. At 80 pixels wide it is cut; the row with 290 pixels
    // expects it whole.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawText(rect(), Qt::AlignVCenter, fontMetrics().elidedText(kLongText, Qt::ElideRight, width()));
    }
};

// Paints a text of the interface that ends in an ellipsis of its own.
class FitPaintedOwnEllipsis : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The ellipsis here belongs to the translated text and is not the result of a cut, so it must
    // not be reported.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawText(rect(), Qt::AlignVCenter, core::tr(QStringLiteral("update_installing")));
    }
};

// A paragraph kept to two lines, the second cut with an ellipsis.
class FitClampedParagraph : public QWidget {
public:
    using QWidget::QWidget;
    // Declares the widget a paragraph whose height follows its width, though the height asked for
    // is two lines whatever the width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return 2 * fontMetrics().lineSpacing(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The first line is drawn whole and only the second is elided, so just the end of the
        // paragraph is lost.
        const int line = fontMetrics().lineSpacing();
        p.drawText(QRect(0, 0, width(), line), Qt::AlignVCenter, QStringLiteral("Cash register"));
        p.drawText(QRect(0, line, width(), line), Qt::AlignVCenter,
                   fontMetrics().elidedText(QStringLiteral("shift history for the whole week"), Qt::ElideRight, width()));
    }
};

// Places the label by hand, with no layout that could give it more room. The name "probe" shows up
// in the expected fault, and the parent owns the label.
QLabel* fitLabelAt(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("probe"));
    label->setGeometry(geometry);
    return label;
}

}  // namespace

// Builds small windows with one known property each and compares what testsupport::fitProblems
// reports; the last test goes through grabToPng instead.
class FitCheckTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test and every data row. The translation table, the language and the layout
    // direction are shared by the whole process, so a change left behind, even by a failed test,
    // would reach the tests after it.
    void cleanup()
    {
        core::installTranslationTable(std::nullopt);
        core::setUiLanguage(QStringLiteral("ru"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // The rows hold functions and not widgets, so each window is built only when its row runs.
    // Many rows come in pairs that differ in one thing, which shows what makes the check report or
    // stay silent.
    void singleWidgets_data()
    {
        QTest::addColumn<FitFill>("fill");
        QTest::addColumn<QString>("fault");  // a part of the one fault expected; empty: none

        QTest::newRow("label too narrow") << FitFill([](QWidget* w) {
            fitLabelAt(w, kLongText, QRect(10, 10, 60, 30));
        }) << QStringLiteral("QLabel#probe in QWidget#window \"Cash register");
        QTest::newRow("label with room") << FitFill([](QWidget* w) {
            fitLabelAt(w, QStringLiteral("Cash"), QRect(10, 10, 200, 30));
        }) << QString();
        // As narrow as the first row's label, but wrapping and 100 pixels high, so the text goes
        // on downwards.
        QTest::newRow("wrapped label") << FitFill([](QWidget* w) {
            fitLabelAt(w, kLongText, QRect(10, 10, 60, 100))->setWordWrap(true);
        }) << QString();
        // The expected fault quotes the text without its tags.
        QTest::newRow("rich text too narrow") << FitFill([](QWidget* w) {
            QLabel* label = fitLabelAt(w, QStringLiteral("<b>") + kLongText + QStringLiteral("</b>"), QRect(10, 10, 80, 30));
            label->setTextFormat(Qt::RichText);
        }) << QStringLiteral("\"Cash register shift history");
        // The label's own 280 pixels are enough for the text. The box is 100 wide and the label
        // starts at 10, so only 90 pixels of it can be seen.
        QTest::newRow("label cut by its parent") << FitFill([](QWidget* w) {
            auto* box = new QWidget(w);
            box->setGeometry(0, 0, 100, 60);
            fitLabelAt(box, QStringLiteral("Cash register shift"), QRect(10, 10, 280, 30));
        }) << QStringLiteral("(cut by its parent)");
        QTest::newRow("hidden label") << FitFill([](QWidget* w) {
            fitLabelAt(w, kLongText, QRect(10, 10, 60, 30))->hide();
        }) << QString();
        // The label starts at 700 in a content 800 high, while the area shows only the top 100, so
        // nothing of it is visible.
        QTest::newRow("label scrolled out of view") << FitFill([](QWidget* w) {
            auto* area = new QScrollArea(w);
            area->setGeometry(0, 0, 300, 100);
            auto* content = new QWidget;
            content->resize(280, 800);
            fitLabelAt(content, QStringLiteral("Cash register shift"), QRect(10, 700, 260, 30));
            area->setWidget(content);
        }) << QString();
        // The label spans 150 to 350 in an area 200 wide, so its end is out of sight. Unlike the
        // box above, this parent can be scrolled, and no fault is expected.
        QTest::newRow("label at the edge of a sideways scroll") << FitFill([](QWidget* w) {
            auto* area = new QScrollArea(w);
            area->setGeometry(0, 0, 200, 60);
            auto* content = new QWidget;
            content->resize(600, 40);
            fitLabelAt(content, QStringLiteral("Cash register shift"), QRect(150, 5, 200, 30));
            area->setWidget(content);
        }) << QString();
        QTest::newRow("cut text line") << FitFill([](QWidget* w) {
            auto* line = new kit::TextLine(kLongText, kit::textFont(14), Qt::black, w);
            line->setGeometry(10, 10, 80, 24);
        }) << QStringLiteral("kit::TextLine");
        // Same text and size as the row before; only the tooltip, which gives the whole text,
        // turns the fault into a pass.
        QTest::newRow("cut text line with its tooltip") << FitFill([](QWidget* w) {
            auto* line = new kit::TextLine(kLongText, kit::textFont(14), Qt::black, w);
            line->setGeometry(10, 10, 80, 24);
            line->setToolTip(kLongText);
        }) << QString();
        // Here the text is made smaller to fit and loses no letters.
        QTest::newRow("text line scaled down") << FitFill([](QWidget* w) {
            auto* line = new kit::TextLine(kLongText, kit::textFont(14), Qt::black, w);
            line->setOverflow(kit::TextLine::Overflow::ScaleDown);
            line->setGeometry(10, 10, 80, 24);
        }) << QString();
        QTest::newRow("painted text cut with an ellipsis") << FitFill([](QWidget* w) {
            auto* painted = new FitPaintedText(w);
            painted->setGeometry(10, 10, 80, 30);
        }) << QStringLiteral("cut with an ellipsis");
        // Differs from the row before only by the tooltip holding the uncut text.
        QTest::newRow("painted text cut, whole in the tooltip") << FitFill([](QWidget* w) {
            auto* painted = new FitPaintedText(w);
            painted->setGeometry(10, 10, 80, 30);
            painted->setToolTip(kLongText);
        }) << QString();
        QTest::newRow("painted text with room") << FitFill([](QWidget* w) {
            auto* painted = new FitPaintedText(w);
            painted->setGeometry(10, 10, 290, 30);
        }) << QString();
        QTest::newRow("painted text with its own ellipsis") << FitFill([](QWidget* w) {
            // Guards the premise of the row: if the translation lost its ellipsis, the row would
            // pass without testing anything.
            QVERIFY(core::tr(QStringLiteral("update_installing")).endsWith(QChar(0x2026)));
            auto* painted = new FitPaintedOwnEllipsis(w);
            painted->setGeometry(10, 10, 290, 30);
        }) << QString();
        QTest::newRow("paragraph kept to its first lines") << FitFill([](QWidget* w) {
            auto* paragraph = new FitClampedParagraph(w);
            paragraph->setGeometry(10, 10, 90, 40);
        }) << QString();
        // The width of 140 is given to the constructor, so the dropdown is only moved and its
        // geometry is not overridden.
        QTest::newRow("dropdown of a set width") << FitFill([](QWidget* w) {
            auto* dropdown = new kit::ToolbarDropdown(kLongText, {}, {}, std::nullopt, 140, w);
            dropdown->move(10, 10);
        }) << QString();
        QTest::newRow("cut kit button") << FitFill([](QWidget* w) {
            auto* button = new kit::KitButton(kit::KitButton::Kind::Filled, QStringLiteral("Add expense"), [] {});
            button->setParent(w);
            button->setGeometry(10, 10, 90, 44);
        }) << QStringLiteral("\"Add expense\"");
        // The button is 4 pixels wider than its text: a text of 90 pixels gets 94. The letters
        // alone would fit, but not with the padding a push button keeps around them.
        QTest::newRow("push button without its padding") << FitFill([](QWidget* w) {
            auto* button = new QPushButton(QStringLiteral("Close the shift"), w);
            button->setGeometry(10, 10, button->fontMetrics().horizontalAdvance(button->text()) + 4, 44);
        }) << QStringLiteral("QPushButton");
        // The counterpart of the row above: a tight box is accepted when the text is this short.
        QTest::newRow("small box for a short text") << FitFill([](QWidget* w) {
            auto* button = new QPushButton(QStringLiteral("12"), w);
            button->setGeometry(10, 10, 56, 40);
        }) << QString();
        QTest::newRow("push button with room") << FitFill([](QWidget* w) {
            auto* button = new QPushButton(QStringLiteral("Close"), w);
            button->setGeometry(QRect(QPoint(10, 10), button->sizeHint()));
        }) << QString();
    }

    // A row with a fault expects exactly one, so reporting the same widget twice fails as well.
    void singleWidgets()
    {
        QFETCH(FitFill, fill);
        QFETCH(QString, fault);
        const auto window = fitWindow(fill);
        const QStringList problems = testsupport::fitProblems(window.get());
        if (fault.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
        } else {
            // Also keeps first() below from being called on an empty list, since a failed
            // comparison returns.
            QCOMPARE(problems.size(), 1);
            QVERIFY2(problems.first().contains(fault), qPrintable(problems.first()));
        }
    }

    // Widgets of one row that cannot shrink overlap when the row is too
    // narrow for them; the same widgets in a column, or with room, do not.
    void overlapInRow_data()
    {
        QTest::addColumn<bool>("row");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("overlap");
        // Two buttons of 120 pixels need at least 240, so 150 is too narrow in a row and 400 is
        // enough. In a column each needs only its own 120, and 150 will do.
        QTest::newRow("row too narrow") << true << 150 << true;
        QTest::newRow("row with room") << true << 400 << false;
        QTest::newRow("column") << false << 150 << false;
    }

    void overlapInRow()
    {
        QFETCH(bool, row);
        QFETCH(int, width);
        QFETCH(bool, overlap);
        QWidget host;  // a child, so the window does not grow to fit it
        auto* frame = new QWidget(&host);
        // The cast gives both branches one common type; without it the conditional would mix two
        // unrelated pointer types.
        auto* layout = row ? static_cast<QBoxLayout*>(new QHBoxLayout(frame)) : new QVBoxLayout(frame);
        for (const char* text : {"Save", "Cancel"}) {
            auto* button = new QPushButton(QString::fromLatin1(text));
            // A fixed size keeps the layout from shrinking the buttons, so lack of room has to
            // show as an overlap.
            button->setFixedSize(120, 40);
            layout->addWidget(button);
        }
        host.resize(500, 300);
        frame->setGeometry(0, 0, width, 120);
        host.show();
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        const QStringList problems = testsupport::fitProblems(&host);
        // Only overlaps are counted, because a row this narrow may have other faults reported too.
        const QStringList overlaps = problems.filter(QStringLiteral("overlap"));
        QCOMPARE(!overlaps.isEmpty(), overlap);
        if (overlap) {
            QVERIFY2(overlaps.first().contains(QStringLiteral("\"Save\"")), qPrintable(overlaps.first()));
            QVERIFY2(overlaps.first().contains(QStringLiteral("\"Cancel\"")), qPrintable(overlaps.first()));
        }
    }

    // Cards a parent places itself must not cover one another; the same
    // cards side by side pass.
    void overlapPlacedByHand_data()
    {
        QTest::addColumn<int>("secondLeft");
        QTest::addColumn<bool>("overlap");
        // The first card covers 10 to 120. A second one at 60 shares 60 pixels with it, while one
        // at 130 leaves a gap of 10.
        QTest::newRow("on top of each other") << 60 << true;
        QTest::newRow("side by side") << 130 << false;
    }

    void overlapPlacedByHand()
    {
        QFETCH(int, secondLeft);
        QFETCH(bool, overlap);
        const auto window = fitWindow([secondLeft](QWidget* w) {
            for (int left : {10, secondLeft}) {
                auto* card = new QFrame(w);
                card->setGeometry(left, 10, 110, 60);
                auto* name = new QLabel(QStringLiteral("Dilnoza"), card);
                name->setGeometry(8, 8, 90, 20);
            }
        });
        const QStringList overlaps = testsupport::fitProblems(window.get()).filter(QStringLiteral("overlap"));
        QCOMPARE(!overlaps.isEmpty(), overlap);
    }

    // A grab shows the screen in English, Russian and Arabic: a text too long
    // only in English fails the test, and the screen is saved in its own
    // language again.
    void grabChecksEveryLanguage()
    {
        core::installTranslationTable(core::TranslationTable::fromJson(
            R"([{"key": "fit.probe", "en": "Shift history of every cashier", "ru": "Смены", "ar": "ورديات"}])", "[]", "{}"));
        core::setUiLanguage(QStringLiteral("ru"));
        // Failing, not just listing, whatever the run asks of the other tests.
        const QByteArray listing = qgetenv("KESTROVA_FIT_LIST");
        // Unset for this test only, since the expected failure below needs the grab to fail and
        // not merely list.
        qunsetenv("KESTROVA_FIT_LIST");
        // A guard, so that the variable comes back even when a failed check leaves the test early.
        const auto relist = qScopeGuard([listing] {
            if (!listing.isEmpty()) qputenv("KESTROVA_FIT_LIST", listing);
        });
        QWidget window;
        auto* label = new QLabel(&window);
        // Room enough for the short Russian and Arabic words, but not for the English sentence.
        label->setGeometry(10, 10, 90, 30);
        // The text is read again on each change of language. A text set just once would stay
        // Russian, and the grab would never meet the long English one.
        kit::onLanguageChange(label, [label] { label->setText(core::tr(QStringLiteral("fit.probe"))); });
        QVERIFY(testsupport::fitProblems(&window).isEmpty());

        // Applies to the next check made, which is expected inside grabToPng. If the grab reported
        // nothing wrong, the expectation would meet a passing check, and Qt Test counts that as a
        // failure. Continue lets the checks below run.
        QEXPECT_FAIL("", "the English text is too long for its room", Continue);
        const QString path = testsupport::grabToPng(&window, QStringLiteral("fit-check-languages"), 300, 100);
        // The grab has gone through English and right-to-left Arabic, so both language and
        // direction must have been put back.
        QCOMPARE(core::uiLanguage(), QStringLiteral("ru"));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        QCOMPARE(label->text(), QStringLiteral("Смены"));
        // The picture is saved even though the fit check failed.
        QVERIFY(!path.isEmpty());
    }
};

KESTROVA_TEST(FitCheckTest)
#include "test_fit_check.moc"
