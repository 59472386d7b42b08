// A gallery of every kit control, wide (1280) and narrow (420), in Russian and
// in Arabic (right to left), saved as PNGs for looking at.
#include "test_registry.h"
#include "shell_fixture.h"
#include "core/formatting.h"
#include "core/ui_language.h"
#include "kit/initials.h"
#include "kit/button.h"
#include "kit/facts.h"
#include "kit/layout.h"
#include "kit/pager.h"
#include "kit/pills.h"
#include "kit/table.h"
#include "kit/text.h"
#include "kit/toolbar.h"
#include "kit/product_thumb.h"
#include "kit/receipt_preview.h"
#include "kit/settings_kit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include "kit/flow.h"
#include "screens.h"

using namespace kit;

namespace {

// Four builder functions fill pages with fixed sample data in kit widgets, and the test at the end
// saves each page once per language and width, so a full run makes 16 pictures. The chosen
// language is global state read while a widget is being built, which is why the test sets language
// and layout direction before it calls a builder. A builder gets a flag for wide or narrow and
// returns a parentless page that the caller must delete; everything inside belongs to that page
// through Qt parenting. The samples lean towards awkward input: long names, short rows, empty
// strings, huge amounts and absent callbacks.
bool arabic() { return core::uiLanguage() == QLatin1String("ar"); }
// The choice is made at the call, and the result is a plain string, so a widget built earlier
// keeps its text when the language changes. The literals hold Cyrillic and Arabic, hence fromUtf8
// and not fromLatin1.
QString T(const char* ru, const char* ar) { return QString::fromUtf8(arabic() ? ar : ru); }
QString money(double v) { return core::formatMoney(v, QStringLiteral("UZS")); }

// A page on the page background with captioned sections.
class Page : public QWidget {
public:
    // Inside this class palette() is the QWidget method while palette::color comes from a
    // namespace. Both work side by side because a name followed by :: is looked up without regard
    // to functions.
    Page()
    {
        // A child widget does not paint its Window colour unless this is on. The page nested in
        // tablesPage depends on it; a top-level page would be filled anyway.
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, palette::color(palette::page));
        setPalette(pal);
        column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
    }
    // The extra 8 comes on top of the column's own spacing of 8, so a caption stands 16 below the
    // previous section but only 8 above the widgets it names.
    void section(const QString& caption)
    {
        auto* line = new TextLine(caption, textStyle(TextRole::labelSmall).font(), palette::color(palette::muted));
        line->setWholeTextTip(true);
        column->addSpacing(8);
        column->addWidget(line);
    }
    // Takes ownership of w through the layout. A height of 0 leaves the size to the widget and its
    // layout; a positive one pins it, whatever its size hint says.
    void add(QWidget* w, int height = 0)
    {
        if (height > 0) w->setFixedHeight(height);
        column->addWidget(w);
    }
    // Public so that builders can replace the default margins of 16, as tablesPage and
    // settingsPage do. The page owns it.
    QVBoxLayout* column;
};

// The widgets become children of the returned box, so the caller only has to place the box. The
// one spacing value is passed for both of the layout's gaps.
QWidget* row(const QList<QWidget*>& widgets, int spacing = 8)
{
    auto* box = new QWidget;
    auto* flow = new FlowLayout(box, spacing, spacing);
    for (QWidget* w : widgets) flow->addWidget(w);
    return box;
}

// The head and the rows of a table must be given the same list, and a row's values follow this
// order: name, status, quantity, sum. The flag is true for the two columns that hold numbers.
QList<Col> tableCols()
{
    return {{T("Товар", "المنتج"), 4, false},
            {T("Статус", "الحالة"), 2, false},
            {T("Кол-во", "الكمية"), 1, true},
            {T("Сумма", "المبلغ"), 2, true}};
}

// Each row tries a different case: ordinary, overlong name, missing values, very large sum, no
// callback. The callbacks do nothing, since the gallery only draws the rows.
QWidget* tablePanel(bool wide)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QList<Col> cols = tableCols();
    column->addWidget(new TableHead(cols));
    column->addWidget(new TableRowTile(cols, {T("Роза красная, 60 см", "وردة حمراء، 60 سم"), new Pill(T("Продано", "مباع"), Tone::success), QStringLiteral("12"), money(180000)}, [] {}));
    auto* longName = new TableRowTile(cols, {T("Букет «Весенний» из двадцати пяти тюльпанов с эвкалиптом", "باقة الربيع من خمس وعشرين زهرة توليب مع الأوكالبتوس"), new Pill(T("Частично возвращён", "مرتجع جزئياً"), Tone::warning, 0xE059), QStringLiteral("1"), money(1250000)}, [] {}, true);
    // A product name of any length is cut, and whole in its tooltip.
    if (auto* name = qobject_cast<TextLine*>(longName->cellWidget(0))) name->setWholeTextTip(true);
    column->addWidget(longName);
    // Two values for four columns: quantity and sum are left out to show a row shorter than its
    // column list.
    column->addWidget(new TableRowTile(cols, {T("Пион", "فاوانيا"), new Pill(T("Возврат", "مرتجع"), Tone::danger)}, [] {}));
    // This sum does not fit in 32 bits; money takes a double, which holds whole numbers of this
    // size exactly.
    column->addWidget(new TableRowTile(cols, {T("Упаковка крафт", "تغليف كرافت"), new Pill(T("Ожидает", "قيد الانتظار"), Tone::info), QStringLiteral("1 250"), money(98765432109)}, [] {}));
    // The one row here built without a callback, for comparison with those above.
    column->addWidget(new TableRowTile(cols, {T("Лента атласная", "شريط ساتان"), new Pill(T("Отменён", "ملغى"), Tone::neutral), QStringLiteral("3.5"), money(4500)}));
    // Takes up the spare height, so the rows stay together at the top and the pager sits at the
    // bottom of the panel.
    column->addStretch(1);
    column->addWidget(new PagerFooter(T("587 товаров", "587 منتج"), 5, 12, [](int) {}));
    auto* panel = new Panel(content);
    // On the wide page the surrounding split has a fixed height of 620. The narrow stack sets no
    // height for this panel, so the minimum keeps it tall enough.
    if (!wide) panel->setMinimumHeight(470);
    return panel;
}

// Builds a new card at each call, because a widget can have only one parent. The discount lines
// agree: 1300000 - 50000 = 1250000, the same sum as in the total and payable rows. The negative
// discount also shows how the formatter writes a minus.
SideCard* sideCard()
{
    auto* actions = new CardActions({T("Сохранить изменения", "حفظ التغييرات"), [] {}},
                                    CardActions::Action{T("Отмена", "إلغاء"), [] {}});
    return new SideCard({new CardTitle(T("Продажа №1024 от 7 марта", "البيع رقم 1024 بتاريخ 7 مارس")),
                         new InfoRow(T("Клиент", "العميل"), T("Анна Петрова", "آنا بيتروفا")),
                         new InfoRow(T("Адрес доставки", "عنوان التوصيل"), T("Ташкент, улица Навои, дом 15, квартира 42, домофон 42К", "طشقند، شارع نوائي، المبنى 15، الشقة 42")),
                         new InfoRow(T("Итого", "الإجمالي"), money(1250000), true, palette::color(palette::accent)),
                         new FactRow(T("Подытог", "المجموع الفرعي"), money(1300000)),
                         new FactRow(T("Скидка постоянному клиенту по карте", "خصم العميل الدائم بالبطاقة"), money(-50000), false, QColor::fromRgba(0xFFB42318)),
                         new FactRow(T("К оплате", "المستحق"), money(1250000), true),
                         new FieldFact(T("Наличные", "نقداً"), money(1000000), false, 140),
                         new FieldFact(T("Сдача", "الباقي"), money(250000), true, 140),
                         new Figure(T("Выручка за день", "إيرادات اليوم"), money(123456789), std::nullopt, 24)},
                        actions);
}

// Wide puts the table and the card into one split; narrow stacks them in a column. The same small
// tables follow below in both cases.
QWidget* tablesPage(bool wide)
{
    auto* page = new Page;
    // The parts bring their own margins: the narrow stack and the nested page each set 16. Keeping
    // the page's default as well would indent them by 32.
    page->column->setContentsMargins(0, 0, 0, 0);
    if (wide) {
        page->add(new PcSplit(tablePanel(true), sideCard()), 620);
    } else {
        auto* stack = new QWidget;
        auto* col = new QVBoxLayout(stack);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(16);
        col->addWidget(tablePanel(false));
        SideCard* card = sideCard();
        card->setFixedHeight(600);
        col->addWidget(card);
        page->add(stack);
    }
    auto* mini = new Page;
    mini->section(QStringLiteral("MiniTable"));
    const QList<Col> cols = {{T("Способ", "الطريقة"), 2, false}, {T("Чеков", "الإيصالات"), 1, true}, {T("Сумма", "المبلغ"), 2, true}};
    // The last row gives one value for three columns. The loop below touches only column 0, which
    // even this short row fills.
    auto* methods = new MiniTable(cols, {{T("Наличные", "نقداً"), QStringLiteral("42"), money(5400000)},
                                         {T("Карта", "بطاقة"), QStringLiteral("17"), money(123456789012)},
                                         {T("Перевод по номеру телефона", "تحويل عبر رقم الهاتف")}});
    // Names of any length: cut, and whole in the tooltip.
    for (int r = 0; r < methods->rowCount(); ++r) methods->cell(r, 0)->setWholeTextTip(true);
    mini->add(methods);
    // Columns without a single row, to show the empty table.
    mini->add(new MiniTable(cols, {}));
    page->add(mini);
    return page;
}

// Controls appear in contrasting pairs, with an optional argument present and then absent, so the
// two looks can be compared in one picture.
QWidget* toolbarPage(bool wide)
{
    auto* page = new Page;
    page->section(QStringLiteral("ToolbarSearch / ToolbarDropdown / ViewSwitch / toolbarOutlined / toolbarPrimary"));
    auto* search = new ToolbarSearch(T("Поиск по названию, SKU или штрихкоду", "البحث بالاسم أو الرمز أو الباركود"), {});
    // On the narrow page the field fills the whole content width: 420 - 16 - 16 = 388. Changing
    // the page margins or the narrow test width means changing this number too.
    search->setFixedWidth(wide ? 320 : 388);
    // The entry for all points carries an empty QVariant as its value, while the real point
    // carries 1. The filter chips below mark their first entry the same way.
    const QList<ToolbarDropdown::Item> items = {{QVariant(), T("Все точки", "كل الفروع")}, {1, T("Центр", "المركز")}};
    page->add(row({search,
                   new ToolbarDropdown(T("Все точки", "كل الفروع"), items, {}, 0xE0FF),
                   new ToolbarDropdown(T("Все способы оплаты и кассы", "جميع طرق الدفع والصناديق"), items, {}, std::nullopt, 180),
                   new ViewSwitch(true, {}),
                   new ViewSwitch(false, {}),
                   toolbarOutlined(T("Экспорт", "تصدير"), [] {}, 0xE106),
                   toolbarOutlined(T("Без значка", "بدون رمز"), [] {}),
                   toolbarPrimary(T("Добавить товар", "إضافة منتج"), [] {}),
                   toolbarPrimary(T("Недоступно", "غير متاح"), {})}));
    page->section(QStringLiteral("FilterChips"));
    // A count of 0 and no count at all are separate inputs, so both are present. The string after
    // the list is the value of the selected chip and has to match one of the entries.
    page->add(new FilterChips({{QVariant(), T("Все", "الكل"), 128},
                               {QStringLiteral("new"), T("Новые", "جديدة"), 0},
                               {QStringLiteral("work"), T("В работе", "قيد التنفيذ"), 12},
                               {QStringLiteral("done"), T("Готовые к выдаче", "جاهزة للتسليم"), std::nullopt},
                               {QStringLiteral("cancel"), T("Отменённые", "ملغاة"), 3}},
                              QStringLiteral("work"), {}));
    page->section(QStringLiteral("SegmentTabs"));
    auto* segments = new SegmentTabs({T("День", "يوم"), T("Неделя", "أسبوع"), T("Очень длинный месяц", "شهر طويل جداً")}, 1, {});
    page->add(segments);
    page->section(QStringLiteral("ChipTabs"));
    page->add(new ChipTabs({T("Продажи", "المبيعات"), T("Товары", "المنتجات"), T("Планирование", "التخطيط"), T("Прогноз", "التوقعات"), T("Клиенты", "العملاء"), T("Операции", "العمليات"), T("Финансы", "المالية")}, 2, {}));
    page->section(QStringLiteral("PagerFooter: 1, 2 (0), 12 (0), 12 (5), 12 (11), 3 (2) without onPage"));
    // The second argument is the current page counted from zero and the third is the number of
    // pages, so 11 of 12 is the last page. The calls cover a single page, the first, a middle and
    // the last one; the final call leaves out the callback.
    page->add(new PagerFooter(T("3 товара", "3 منتجات"), 0, 1, [](int) {}));
    page->add(new PagerFooter(T("51 товар", "51 منتج"), 0, 2, [](int) {}));
    page->add(new PagerFooter(T("600 товаров", "600 منتج"), 0, 12, [](int) {}));
    page->add(new PagerFooter(T("600 товаров", "600 منتج"), 5, 12, [](int) {}));
    page->add(new PagerFooter(T("600 товаров", "600 منتج"), 11, 12, [](int) {}));
    page->add(new PagerFooter(T("120 товаров", "120 منتج"), 2, 3));
    return page;
}

QWidget* factsPage(bool wide)
{
    auto* page = new Page;
    page->section(QStringLiteral("Pill / Tone"));
    QList<QWidget*> pills;
    const QList<QPair<Tone, QString>> tones = {{Tone::success, T("Выполнен", "مكتمل")},
                                               {Tone::warning, T("Частично возвращён", "مرتجع جزئياً")},
                                               {Tone::danger, T("Возврат", "مرتجع")},
                                               {Tone::info, T("Ожидает", "قيد الانتظار")},
                                               {Tone::neutral, T("Отменён", "ملغى")}};
    // The pairs hold the tone first, but Pill takes the text first, hence second before first. The
    // next loop repeats the five tones with an icon.
    for (const auto& t : tones) pills << new Pill(t.second, t.first);
    for (const auto& t : tones) pills << new Pill(t.second, t.first, 0xE059);
    page->add(row(pills));
    page->section(QStringLiteral("Initials 32 / 52 / 64"));
    QList<QWidget*> avatars;
    // Inputs that are hard to shorten: lower case, stray spaces at both ends and between words, an
    // empty name, and an emoji made of two symbols and a joiner. That emoji takes 2 + 1 + 2 = 5
    // UTF-16 units, so cutting after one unit would split it.
    const QStringList names = {T("анна петрова", "محمد علي"), QStringLiteral("  ali   veli  deniz "), QString(),
                               QStringLiteral("\U0001F469\u200D\U0001F4BB dev"), T("юлия", "فاطمة")};
    // Three sizes times five names gives 15 avatars, one size after another.
    for (int size : {32, 52, 64})
        for (const QString& n : names) avatars << new Initials(n, size);
    page->add(row(avatars));
    page->section(QStringLiteral("ProductThumb (letter tiles; radius 0 / 5 / 8 / 12)"));
    QList<QWidget*> thumbs;
    const QStringList products = {T("Роза", "وردة"), QStringLiteral("AB"), QString(), T("Тюльпан", "توليب"),
                                  QStringLiteral("\U0001F337 Tulip"), T("Пион", "فاوانيا")};
    const int sizes[] = {40, 56, 64, 96};
    const int radii[] = {0, 5, 8, 12};
    // Size and radius are paired by index and not crossed: 40 with 0, 56 with 5, 64 with 8, 96
    // with 12. With six names that makes 24 tiles. The limit of 4 is written out, so a longer
    // array needs a new limit as well.
    for (int i = 0; i < 4; ++i) {
        for (const QString& p : products) {
            auto* thumb = new ProductThumb(QString(), p, radii[i]);
            thumb->setFixedSize(sizes[i], sizes[i]);
            thumbs << thumb;
        }
    }
    page->add(row(thumbs));
    page->section(QStringLiteral("InfoRow / FactRow / FieldFact / Figure"));
    auto* card = new QWidget;
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 8, 16, 8);
    col->setSpacing(0);
    col->addWidget(new InfoRow(T("Клиент", "العميل"), T("Анна", "آنا")));
    col->addWidget(new InfoRow(T("Комментарий к заказу от клиента", "تعليق العميل على الطلب"), T("Позвонить за час до доставки, код домофона 42К, не звонить в дверь", "الاتصال قبل التوصيل بساعة، رمز الباب 42")));
    col->addWidget(new InfoRow(T("Итого", "الإجمالي"), money(1250000), true, palette::color(palette::accent)));
    col->addWidget(new FactRow(T("Подытог", "المجموع الفرعي"), money(1300000)));
    col->addWidget(new FactRow(T("Очень длинное название строки итогов, которое не помещается", "اسم طويل جدا لسطر الإجماليات لا يتسع في المساحة"), money(9876543210)));
    col->addWidget(new FactRow(T("К оплате", "المستحق"), money(1250000), true, palette::color(palette::accent)));
    col->addWidget(new FieldFact(T("Категория", "الفئة"), T("Хозяйственные расходы", "مصاريف منزلية"), false, 140));
    col->addWidget(new FieldFact(T("Сумма", "المبلغ"), money(250000), true, 140));
    col->addWidget(new FieldFact(T("Средний чек за период", "متوسط الإيصال للفترة"), money(87500), false, 230));
    auto* figures = new QWidget;
    auto* figRow = new QHBoxLayout(figures);
    figRow->setContentsMargins(0, 8, 0, 8);
    figRow->setSpacing(16);
    // Three figures in equal thirds, as the dashboards place them.
    for (Figure* figure : {new Figure(T("Чеков", "الإيصالات"), QStringLiteral("1 024"), std::nullopt, 20),
                           new Figure(T("Выручка", "الإيرادات"), money(123456789), std::nullopt, 24),
                           new Figure(T("Прибыль за квартал", "أرباح الربع"), money(98765432109), QColor::fromRgba(0xFF027A48), 28)}) {
        // Ignored makes the layout disregard each figure's preferred width, so the equal stretch
        // of 1 alone divides the row. With an ordinary policy the long profit sum would claim more
        // room than the short receipt count. Top alignment keeps figures of different text sizes
        // starting at the same height.
        figure->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        figRow->addWidget(figure, 1, Qt::AlignTop);
    }
    col->addWidget(figures);
    page->add(new Panel(card));
    // The content is the same at both widths, but the parameter has to stay: the test keeps all
    // the builders in one list with a single signature.
    Q_UNUSED(wide);
    return page;
}

// Shows settings cards with and without their optional parts, and receipt previews with full and
// with empty data.
QWidget* settingsPage(bool wide)
{
    auto* page = new Page;
    // No side margins here, because the settings columns get their own 16 and the tabs are wrapped
    // in a box with 16 on each side.
    page->column->setContentsMargins(0, 16, 0, 0);
    auto* tabs = new SettingsTabs({T("Магазин", "المتجر"), T("Точки продаж", "نقاط البيع"), T("Сотрудники и роли", "الموظفون والأدوار"), T("Оплата", "الدفع"), T("Валюты", "العملات"), T("Лояльность", "الولاء"), T("Витрина", "الواجهة")}, 0, {});
    auto* tabsBox = new QWidget;
    auto* tabsRow = new QVBoxLayout(tabsBox);
    tabsRow->setContentsMargins(16, 0, 16, 0);
    tabsRow->addWidget(tabs);
    page->add(tabsBox);

    auto* edit = new QPushButton(T("Изменить", "تعديل"));
    // This button has no text of its own; a label in its inner layout is what shows. It is drawn
    // in the busy state, and the idle button below is built the same way for comparison.
    auto* save = new QPushButton;
    setButtonKind(save, ButtonKind::filled);
    auto* saveRow = new QHBoxLayout(save);
    saveRow->setContentsMargins(0, 0, 0, 0);
    saveRow->addWidget(busyLabel(true, QString()), 0, Qt::AlignCenter);
    // A push button works out its size hint from its own text and icon, not from a layout placed
    // inside it, so the width is set by hand. The same 160 on both buttons keeps the two states
    // equal in width.
    save->setFixedWidth(160);
    auto* idle = new QPushButton;
    setButtonKind(idle, ButtonKind::filled);
    auto* idleRow = new QHBoxLayout(idle);
    idleRow->setContentsMargins(0, 0, 0, 0);
    idleRow->addWidget(busyLabel(false, T("Сохранить", "حفظ")), 0, Qt::AlignCenter);
    idle->setFixedWidth(160);

    auto* shop = new SettingsCard(T("Магазин", "المتجر"), T("Название, адрес и контакты, которые видят покупатели", "الاسم والعنوان وجهات الاتصال التي يراها العملاء"), edit,
                                  {new FormRow(T("Название", "الاسم"), T("Печатается на чеке", "يُطبع على الإيصال"), new QLineEdit(T("Цветочная лавка «Флора»", "متجر زهور فلورا"))),
                                   new FormRow(T("Телефон", "الهاتف"), std::nullopt, new QLineEdit(QStringLiteral("+998 90 123 45 67"))),
                                   row({save, idle}, 12)});
    // The first switch has a hint and an icon, the second has neither, and the third is on but has
    // an empty callback, matching its label about a role without access.
    auto* switches = new SettingsCard(T("Чеки", "الإيصالات"), std::nullopt, nullptr,
                                      {new SwitchRow(T("Печатать чек автоматически", "طباعة الإيصال تلقائياً"), T("После каждой продажи на кассе", "بعد كل عملية بيع"), true, [](bool) {}, new IconTile(0xE059, palette::color(palette::accent))),
                                       new SwitchRow(T("Открывать денежный ящик", "فتح درج النقود"), std::nullopt, false, [](bool) {}),
                                       new SwitchRow(T("Смены (недоступно для вашей роли)", "الورديات (غير متاح لدورك)"), T("Спросите владельца магазина", "اسأل مالك المتجر"), true, {}, new IconTile(0xE0FF, palette::color(palette::muted)))});
    // A card with neither title nor description that is still handed a button, to show what
    // becomes of the button then.
    auto* bare = new SettingsCard(std::nullopt, std::nullopt, new QPushButton(QStringLiteral("hidden")), {new FormRow(T("Без заголовка", "بدون عنوان"), std::nullopt, new QLineEdit)});

    ReceiptContext context;
    // The catalogue mixes a price of zero, an overlong name and ordinary goods, so the preview has
    // unlike items to draw from.
    context.orgName = T("Флора", "فلورا");
    context.items = {{T("Бант", "شريطة"), 0},
                     {T("Роза красная, 60 см", "وردة حمراء، 60 سم"), 15000},
                     {T("Букет «Весенний» из двадцати пяти тюльпанов с эвкалиптом", "باقة الربيع من خمس وعشرين زهرة توليب"), 1250000},
                     {T("Упаковка", "تغليف"), 9000},
                     {T("Пион", "فاوانيا"), 30000}};
    // One of the contact lines holds nothing but spaces, to show how the preview treats a blank
    // line between two filled ones.
    auto* receipt = new SettingsCard(T("Чек", "الإيصال"), std::nullopt, nullptr,
                                     {new ReceiptPreview(T("Цветочная лавка «Флора»", "متجر زهور فلورا"), QString(), {QStringLiteral("+998 90 123 45 67"), QStringLiteral("   "), T("ул. Навои, 15", "شارع نوائي 15")}, 48, context)});
    // The opposite extreme: no name, no second text, no contact lines and a default context, with
    // 32 in place of 48.
    auto* receiptNarrow = new SettingsCard(T("Чек 58 мм, пустой каталог", "إيصال 58 مم، كتالوج فارغ"), std::nullopt, nullptr,
                                           {new ReceiptPreview(std::nullopt, std::nullopt, {}, 32, ReceiptContext{})});
    auto* columns = new SettingsColumns({shop, switches, bare}, {receipt, receiptNarrow}, 480, QMargins(16, 16, 16, 16));
    // The fixed height also feeds the page's measured height, so the picture's size does not
    // depend on what the columns report. The narrow page gets twice as much.
    page->add(columns, wide ? 1000 : 2000);
    return page;
}

// Returns the larger of two estimates, so the picture does not cut off the bottom. heightForWidth
// gives -1 when the layout has no such dependence, and the size hint then decides: -1 and 700 give
// 700, while 900 and 700 give 900. Polishing first applies the style, which can change fonts and
// therefore sizes.
int naturalHeight(QWidget* w, int width)
{
    w->ensurePolished();
    const int hfw = w->heightForWidth(width);
    return std::max(hfw > 0 ? hfw : 0, w->sizeHint().height());
}

}  // namespace

class KitGalleryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first data row, so the theme is in place before any widget is built.
    void initTestCase() { shelltest::setUpTheme(); }
    // Language and direction are global to the process. The last data row is Arabic, so without
    // this reset whatever runs next in the same process would start in Arabic and right to left.
    void cleanupTestCase()
    {
        core::setUiLanguage(QStringLiteral("ru"));
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }

    // Yields four rows named like "ru 1280". The column names and types must match the QFETCH
    // lines in gallery(), or the fetch fails at run time.
    void gallery_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("width");
        for (const char* lang : {"ru", "ar"})
            for (int width : {1280, 420})
                QTest::newRow(QStringLiteral("%1 %2").arg(QLatin1String(lang)).arg(width).toUtf8()) << QString::fromLatin1(lang) << width;
    }
    void gallery()
    {
        QFETCH(QString, lang);
        QFETCH(int, width);
        // Has to come before the builders run, since T() reads the language at the moment each
        // text is made.
        core::setUiLanguage(lang);
        QGuiApplication::setLayoutDirection(lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        // The kit's own width test decides which variant is built, so the gallery follows the same
        // boundary as other users of that function.
        const bool wide = isPcWidth(width);
        // Joined to the page name below, for instance kit_tables_wide_ru. Both parts are needed,
        // or one data row would overwrite the pictures of another.
        const QString suffix = QStringLiteral("_%1_%2").arg(wide ? QStringLiteral("wide") : QStringLiteral("narrow"), lang);
        const QList<QPair<QString, std::function<QWidget*(bool)>>> pages = {{QStringLiteral("kit_tables"), tablesPage},
                                                                           {QStringLiteral("kit_toolbar"), toolbarPage},
                                                                           {QStringLiteral("kit_facts"), factsPage},
                                                                           {QStringLiteral("kit_settings"), settingsPage}};
        for (const auto& [name, build] : pages) {
            // The page is deleted at the end of each pass, also when a failed check returns early
            // from the test. Such a return skips the remaining pages of this data row but not the
            // other rows.
            std::unique_ptr<QWidget> page(build(wide));
            // Only the width matters here; 100 is a placeholder until the height has been measured
            // for that width.
            page->resize(width, 100);
            const int height = naturalHeight(page.get(), width);
            const QString path = testsupport::grabToPng(page.get(), name + suffix, width, height);
            // An empty path is how a failed save shows itself; the page name goes into the failure
            // message.
            QVERIFY2(!path.isEmpty(), qPrintable(name));
            // No builder sets a direction, so the page should have taken it from the application.
            // This catches a picture saved with the wrong one.
            QCOMPARE(page->layoutDirection(), lang == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        }
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
KESTROVA_TEST(KitGalleryTest)
#include "test_kit_gallery.moc"
