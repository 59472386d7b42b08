/*
 * Tests the kit's theme by what Qt ends up with: resolved fonts, digit widths, glyph indexes and
 * pixels of grabbed widgets, beside the plain values of the text styles. The theme is installed
 * once before the first test, and the later ones rely on it, since widgets take their look from
 * the application's style sheet. Data slots feed the font weight, type scale and button kind tests
 * row by row. The last test builds a page of ordinary controls, saves pictures of it and of a menu
 * for a person to look at, and checks the focus border in code.
 */
#include "test_registry.h"
#include "shell_fixture.h"
#include "kit/tabular_figures.h"
#include "kit/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "screens.h"

using namespace kit;

class ThemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Has to come first: buildThemeIsStable() compares the application's style sheet with a fresh
    // one, and the pixel tests need the rules in force.
    void initTestCase() { shelltest::setUpTheme(); }

    void interResolvesWithTabularFigures_data()
    {
        // The four weights are run one by one because each may resolve to a different face, and
        // the digits have to line up in each.
        QTest::addColumn<int>("weight");
        QTest::newRow("regular") << 400;
        QTest::newRow("medium") << 500;
        QTest::newRow("semi-bold") << 600;
        QTest::newRow("bold") << 700;
    }
    void interResolvesWithTabularFigures()
    {
        QFETCH(int, weight);
        const QFont f = moneyStyle(20, palette::color(palette::ink), weight).font();
        // QFontInfo reports the font that was really matched, not the one asked for. If Inter were
        // not loaded, Qt would quietly substitute another family, and the width checks would
        // measure the wrong font.
        QCOMPARE(QFontInfo(f).family(), QStringLiteral("Inter"));
        const QFontMetricsF m(f);
        // The width of "0" is the yardstick; the other nine digits may differ from it by less than
        // a tenth of a pixel.
        const qreal w0 = m.horizontalAdvance(QLatin1Char('0'));
        // Inter's own tabular "4" is a few font units narrower in the heavier
        // faces; proportional figures differ by pixels.
        for (char c = '1'; c <= '9'; ++c) QVERIFY2(qAbs(m.horizontalAdvance(QLatin1Char(c)) - w0) < 0.1, QByteArray(1, c).constData());
        // Letters keep their own widths.
        QVERIFY(m.horizontalAdvance(QLatin1Char('i')) < m.horizontalAdvance(QLatin1Char('W')));
    }

    void patchedFontKeepsOtherCharacters()
    {
        // Reads the font file from the build's data folder, because the test needs the bytes as
        // they are before patching.
        QFile file(QStringLiteral(KESTROVA_BIN_DIR "/data/assets/fonts/Inter-Regular.otf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray plain = file.readAll();
        // Works on bytes in memory: the patched font is a separate copy and the file stays as it
        // is.
        const QByteArray tab = withTabularFigures(plain);
        QVERIFY(tab != plain);
        // Both are loaded straight from bytes, past the font database, so the two versions cannot
        // be mixed up through their shared family name.
        const QRawFont a(plain, 20), b(tab, 20);
        QVERIFY(a.isValid() && b.isValid());
        // Latin, Cyrillic, Turkish, a quotation mark, a Nordic letter and Arabic. Their glyph
        // indexes must be the same in both fonts, which shows that the patch left their mapping
        // alone.
        const QString text = QStringLiteral("Aaz Ёё Жж ğ ş ‘ ø ا");
        const auto ga = a.glyphIndexesForString(text), gb = b.glyphIndexesForString(text);
        QCOMPARE(ga, gb);
        const auto da = a.glyphIndexesForString(QStringLiteral("0123456789"));
        const auto db = b.glyphIndexesForString(QStringLiteral("0123456789"));
        // The digits are the part that must change: the patched font has to map them to other
        // glyphs than the plain one does.
        QVERIFY(da != db);
        // A file that is not a font comes back unchanged.
        QCOMPARE(withTabularFigures(QByteArray("not a font")), QByteArray("not a font"));
    }

    void bellGlyphExists()
    {
        QVERIFY(hasIcon(icons::bell));
        QVERIFY(hasIcon(icons::close));
        QVERIFY(!hasIcon(0x41));  // the icon font has no letters
        // Having a glyph does not prove that something is drawn, so the icon is rendered and its
        // pixels are counted.
        const QImage img = iconPixmap(icons::bell, 22).toImage();
        int ink = 0;
        // Counts each pixel that is not fully transparent, soft edges included.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) ink += qAlpha(img.pixel(x, y)) > 0;
        // A low bar on purpose: it tells a drawn shape from an empty picture without depending on
        // the exact outline or on antialiasing.
        QVERIFY(ink > 20);
    }

    void typeScale_data()
    {
        // Roles and colours travel as plain integers, so the columns need no meta type of their
        // own; typeScale() casts the role back.
        QTest::addColumn<int>("role");
        QTest::addColumn<qreal>("size");
        QTest::addColumn<qreal>("lineHeight");
        QTest::addColumn<int>("weight");
        QTest::addColumn<uint>("colour");
        QTest::newRow("display small") << int(TextRole::displaySmall) << 44.0 << 52.0 << 700 << uint(palette::ink);
        QTest::newRow("headline small") << int(TextRole::headlineSmall) << 28.0 << 32.0 << 700 << uint(palette::ink);
        QTest::newRow("title medium") << int(TextRole::titleMedium) << 17.0 << 24.0 << 600 << uint(palette::ink);
        QTest::newRow("body small") << int(TextRole::bodySmall) << 14.0 << 18.0 << 400 << uint(palette::muted);
        QTest::newRow("label small") << int(TextRole::labelSmall) << 12.0 << 16.0 << 500 << uint(palette::muted);
    }
    void typeScale()
    {
        QFETCH(int, role);
        QFETCH(qreal, size);
        QFETCH(qreal, lineHeight);
        QFETCH(int, weight);
        QFETCH(uint, colour);
        const TextStyle s = textStyle(TextRole(role));
        QCOMPARE(s.size, size);
        QCOMPARE(s.lineHeight, lineHeight);
        QCOMPARE(s.weight, weight);
        QCOMPARE(s.color.rgba(), QRgb(colour));
        // The style keeps its size as a real number, while QFont takes whole pixels. The sizes in
        // the table are whole, so the cast loses nothing.
        QCOMPARE(s.font().pixelSize(), int(size));
        QCOMPARE(int(s.font().weight()), weight);
    }

    void moneyStyleDefaults()
    {
        // Only the size is given, so this pins the defaults: bold, ink colour, height factor 1.2.
        const TextStyle a = moneyStyle(20);
        QCOMPARE(a.weight, 700);
        QCOMPARE(a.color.rgba(), palette::ink);
        QCOMPARE(a.heightFactor(), 1.2);
        const TextStyle b = moneyStyle(14, palette::color(palette::errorRed), 500);
        QCOMPARE(b.weight, 500);
        QCOMPARE(b.color.rgba(), palette::errorRed);
        // The height factor stays the same when size, colour and weight change.
        QCOMPARE(b.heightFactor(), 1.2);
    }

    void buildThemeIsStable()
    {
        // Two separate builds must be equal, so nothing that varies between calls may get into the
        // theme.
        const Theme a = buildTheme(), b = buildTheme();
        QCOMPARE(a.styleSheet, b.styleSheet);
        QCOMPARE(a.palette, b.palette);
        QCOMPARE(a.font, b.font);
        // Ties the installed theme to buildTheme(): if the application ran with a different sheet,
        // the other tests here would be checking the wrong rules.
        QCOMPARE(qApp->styleSheet(), a.styleSheet);
    }

    // Looks the style sheet gives through the "kind" property. Each widget
    // sits on a surface of a known colour; a kind whose name and rule part
    // ways leaves the widget with the plain look and a wrong pixel.
    void styleSheetKinds_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("tool");
        QTest::addColumn<QRgb>("surface");
        QTest::addColumn<QRgb>("edgeColor");    // the middle of the top edge
        QTest::addColumn<QRgb>("insideColor");  // 3 px in from the start edge, halfway down (0: not checked)
        QTest::addColumn<QRgb>("textColor");    // a colour the label must show

        const QRgb page = palette::page, accent = palette::accent;
        // The expected fill is white at 51/255, or 20 %, over the accent 2563EB, worked out per
        // channel with whole numbers. Red: 37 + 218 * 51 / 255 = 80; green: 99 + 31 = 130; blue:
        // 235 + 4 = 239. That gives 5082EF.
        const QRgb onAccentFill = qRgb(0x25 + (0xFF - 0x25) * 51 / 255, 0x63 + (0xFF - 0x63) * 51 / 255,
                                       0xEB + (0xFF - 0xEB) * 51 / 255);
        // The tool buttons have no label, so their text colour is 0 and the search for it is
        // skipped.
        QTest::newRow("outlined tool button") << int(ButtonKind::outlined) << true << page << palette::line
                                              << palette::white << QRgb(0);
        // Under the mouse: the drawer's hover fill, not the page's.
        QTest::newRow("on dark, hovered") << int(ButtonKind::onDark) << true << QRgb(0xFF20242C) << palette::darkHover
                                          << palette::darkHover << QRgb(0);
        // Edge and inside are both the page colour: this kind draws no box of its own and shows
        // only through its red label.
        QTest::newRow("danger text") << int(ButtonKind::dangerText) << false << page << page << page << palette::errorRed;
        QTest::newRow("link") << int(ButtonKind::link) << false << page << page << QRgb(0) << accent;
        QTest::newRow("on accent") << int(ButtonKind::onAccent) << false << accent << onAccentFill << onAccentFill
                                   << palette::white;
        // Unlike the row above, this kind has no fill, so the bare accent surface must show
        // through at both points.
        QTest::newRow("on accent, text") << int(ButtonKind::onAccentText) << false << accent << accent << accent
                                         << palette::white;
    }

    void styleSheetKinds()
    {
        QFETCH(int, kind);
        QFETCH(bool, tool);
        QFETCH(QRgb, surface);
        QFETCH(QRgb, edgeColor);
        QFETCH(QRgb, insideColor);
        QFETCH(QRgb, textColor);

        QWidget holder;
        // The holder paints its Window colour itself, so a see-through button lets a known colour
        // through.
        holder.setAutoFillBackground(true);
        QPalette pal = holder.palette();
        pal.setColor(QPalette::Window, palette::color(surface));
        holder.setPalette(pal);
        auto* row = new QHBoxLayout(&holder);
        row->setContentsMargins(8, 8, 8, 8);
        QAbstractButton* button = nullptr;
        if (tool) {
            auto* b = new QToolButton;
            // With neither text nor icon the button would have little size of its own; a fixed one
            // gives the sampled points a definite place.
            b->setFixedSize(40, 32);
            button = b;
        } else {
            button = new QPushButton(QStringLiteral("Выйти из аккаунта"));
        }
        setButtonKind(button, ButtonKind(kind));
        // Sets the flag Qt reads for the hover state, so the hover rule applies without moving a
        // real pointer.
        if (kind == int(ButtonKind::onDark)) button->setAttribute(Qt::WA_UnderMouse);
        row->addWidget(button);
        // The stretch takes up the spare width, so a push button keeps its natural size and the
        // points below fall where they are meant to.
        row->addStretch(1);
        holder.resize(320, 80);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));

        const QImage shot = holder.grab().toImage();
        // The picture covers the whole holder, so the button's corner is needed to turn its own
        // coordinates into picture ones.
        const QPoint origin = button->mapTo(&holder, QPoint(0, 0));
        // Allows a difference of 2 per channel for rounding in blended fills: 80 against 82
        // passes, 80 against 83 does not. Alpha is not compared.
        const auto near = [](QRgb a, QRgb b) {
            return qAbs(qRed(a) - qRed(b)) <= 2 && qAbs(qGreen(a) - qGreen(b)) <= 2 && qAbs(qBlue(a) - qBlue(b)) <= 2;
        };
        const QRgb edge = shot.pixel(origin + QPoint(button->width() / 2, 0));
        const QRgb inside = shot.pixel(origin + QPoint(3, button->height() / 2));
        QVERIFY2(near(edge, edgeColor), qPrintable(QColor(edge).name()));
        // 0 can stand for "not checked" because an opaque colour always has its alpha bits set;
        // even black is 0xFF000000.
        if (insideColor) QVERIFY2(near(inside, insideColor), qPrintable(QColor(inside).name()));
        // Antialiasing blends the rims of the letters with the background, so one pixel in the
        // exact text colour, from inside a stroke, is enough. The search stops at the first one.
        if (textColor) {
            bool found = false;
            // right() and bottom() of a QRect still lie inside it, which is why the loops run up
            // to and including them.
            const QRect box(origin, button->size());
            for (int y = box.top(); y <= box.bottom() && !found; ++y)
                for (int x = box.left(); x <= box.right() && !found; ++x) found = shot.pixel(x, y) == (textColor | 0xFF000000u);
            QVERIFY(found);
        }
    }

    // Password fields show bullets for what is typed, the way they did when
    // each screen set its own rule.
    void passwordFieldShowsBullets()
    {
        QLineEdit field;
        makePasswordField(&field);
        field.setText(QStringLiteral("secret"));
        // The bullet character comes from the style, and a style sheet takes hold when the widget
        // is polished, which showing it brings about. So the field is shown before displayText()
        // is read.
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QCOMPARE(field.echoMode(), QLineEdit::Password);
        // One bullet for each of the six letters of "secret".
        QCOMPARE(field.displayText(), QString(6, QChar(0x2022)));
        // The hint asks input methods not to store what is typed.
        QVERIFY(field.inputMethodHints() & Qt::ImhSensitiveData);
    }

    // The plain controls under the theme, for the eye.
    void gallery()
    {
        QWidget page;
        page.setWindowTitle(QStringLiteral("gallery"));
        auto* grid = new QGridLayout(&page);
        grid->setContentsMargins(24, 24, 24, 24);
        grid->setSpacing(16);

        auto* title = new QLabel(QStringLiteral("Заголовок страницы"));
        applyTextStyle(title, textStyle(TextRole::headlineSmall));
        grid->addWidget(title, 0, 0, 1, 3);
        // Narrow ones stand above wide eights, so digits of unequal width would be seen at once as
        // two lines of different length.
        auto* money = new QLabel(QStringLiteral("1 111 111 сум\n8 888 888 сум"));
        applyTextStyle(money, moneyStyle(20));
        grid->addWidget(money, 0, 3);

        auto* filled = new QPushButton(QStringLiteral("Сохранить"));
        setButtonKind(filled, ButtonKind::filled);
        // No kind is set here, so this one shows the plain push button look.
        auto* outlined = new QPushButton(QStringLiteral("Отмена"));
        auto* text = new QPushButton(QStringLiteral("Подробнее"));
        setButtonKind(text, ButtonKind::text);
        auto* disabled = new QPushButton(QStringLiteral("Недоступно"));
        disabled->setEnabled(false);
        grid->addWidget(filled, 1, 0);
        grid->addWidget(outlined, 1, 1);
        grid->addWidget(text, 1, 2);
        grid->addWidget(disabled, 1, 3);

        auto* seg = new QWidget;
        auto* segRow = new QHBoxLayout(seg);
        segRow->setContentsMargins(0, 0, 0, 0);
        // No spacing, so the segments touch and read as one control.
        segRow->setSpacing(0);
        for (const char* s : {"День", "Неделя", "Месяц"}) {
            auto* b = new QPushButton(QString::fromUtf8(s));
            setButtonKind(b, ButtonKind::segment);
            // Qt ignores setChecked() on a button that is not checkable, so this stays after
            // setButtonKind(). Only the middle segment is checked.
            b->setChecked(QByteArray(s) == "Неделя");
            segRow->addWidget(b);
        }
        grid->addWidget(seg, 2, 0, 1, 2);
        auto* iconButton = new QPushButton(icon(icons::bell, 18), QStringLiteral("Уведомления"));
        grid->addWidget(iconButton, 2, 2);
        auto* bell = iconLabel(icons::bell);
        grid->addWidget(bell, 2, 3, Qt::AlignLeft);

        auto* edit = new QLineEdit;
        edit->setPlaceholderText(QStringLiteral("Поиск товаров"));
        auto* focused = new QLineEdit(QStringLiteral("В фокусе"));
        auto* error = new QLineEdit(QStringLiteral("Ошибка"));
        // Style sheet selectors on a property are matched when the widget is polished. Set before
        // the first showing, it needs no extra polish.
        error->setProperty("error", true);
        auto* combo = new QComboBox;
        combo->addItems({QStringLiteral("Основной склад"), QStringLiteral("Витрина")});
        grid->addWidget(edit, 3, 0);
        grid->addWidget(focused, 3, 1);
        grid->addWidget(error, 3, 2);
        grid->addWidget(combo, 3, 3);

        auto* check = new QCheckBox(QStringLiteral("Печатать чек"));
        check->setChecked(true);
        auto* check2 = new QCheckBox(QStringLiteral("Не отмечено"));
        auto* radio = new QRadioButton(QStringLiteral("Наличные"));
        radio->setChecked(true);
        auto* spin = new QSpinBox;
        // The range goes first: a spin box stops at 99 by default and would cut 9100 down to that.
        spin->setRange(0, 100000);
        spin->setValue(9100);
        grid->addWidget(check, 4, 0);
        grid->addWidget(check2, 4, 1);
        grid->addWidget(radio, 4, 2);
        grid->addWidget(spin, 4, 3);

        auto* tabs = new QTabBar;
        tabs->addTab(QStringLiteral("Продажи"));
        tabs->addTab(QStringLiteral("Товары"));
        tabs->addTab(QStringLiteral("Клиенты"));
        grid->addWidget(tabs, 5, 0, 1, 2);
        auto* hint = new QLabel(QStringLiteral("Подпись второстепенным цветом"));
        applyTextStyle(hint, textStyle(TextRole::bodySmall));
        grid->addWidget(hint, 5, 2, 1, 2);

        auto* table = new QTableWidget(6, 3);
        table->setHorizontalHeaderLabels({QStringLiteral("Товар"), QStringLiteral("Кол-во"), QStringLiteral("Сумма")});
        for (int r = 0; r < 6; ++r) {
            table->setItem(r, 0, new QTableWidgetItem(QStringLiteral("Роза красная %1").arg(r + 1)));
            table->setItem(r, 1, new QTableWidgetItem(QString::number((r + 1) * 11)));
            table->setItem(r, 2, new QTableWidgetItem(QStringLiteral("%1 000").arg((r + 1) * 111)));
        }
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        table->setColumnWidth(0, 200);
        // Selects the second row, so the picture shows selected and plain rows side by side.
        table->selectRow(1);
        table->setFixedHeight(200);
        grid->addWidget(table, 6, 0, 1, 2);

        auto* card = new QFrame;
        makeCard(card);
        auto* cardLayout = new QVBoxLayout(card);
        auto* cardTitle = new QLabel(QStringLiteral("Карточка"));
        applyTextStyle(cardTitle, textStyle(TextRole::titleMedium));
        cardLayout->addWidget(cardTitle);
        auto* rule = new QFrame;
        rule->setFrameShape(QFrame::HLine);
        cardLayout->addWidget(rule);
        auto* body = new QTextEdit;
        body->setPlainText(QStringLiteral("Многострочный текст\nвторая строка\nтретья\nчетвёртая\nпятая\nшестая\nседьмая"));
        cardLayout->addWidget(body);
        grid->addWidget(card, 6, 2, 1, 2);

        // Saves the page before a field is given focus on purpose; an empty path means that no
        // picture was written.
        const QString path = testsupport::grabToPng(&page, QStringLiteral("theme_gallery"), 1000, 700);
        QVERIFY(!path.isEmpty());

        // The focused field's border is the accent colour.
        focused->setFocus();
        QApplication::processEvents();
        // Grabbed again, because the saved picture was taken before the focus moved.
        const QImage shot = page.grab().toImage();
        // The middle of the top edge, translated to page coordinates: the border runs straight
        // there, away from the corners.
        const QPoint edge = focused->mapTo(&page, QPoint(focused->width() / 2, 0));
        QCOMPARE(shot.pixelColor(edge.x(), edge.y()).rgb(), palette::color(palette::accent).rgb());

        // A menu is a window of its own and would not appear in the page's picture, so it is saved
        // separately, with entries with and without an icon and a separator.
        QMenu menu;
        menu.addAction(icon(icons::bell, 18), QStringLiteral("Уведомления"));
        menu.addAction(QStringLiteral("Профиль"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Выйти"));
        QVERIFY(!testsupport::grabToPng(&menu, QStringLiteral("theme_menu")).isEmpty());
    }
};

KESTROVA_TEST(ThemeTest)
#include "test_theme.moc"
