/*
 * Gives a Qt Widgets application its fixed look: a set of text styles, a palette, one style sheet,
 * and a proxy style over Fusion that paints push buttons, check and radio indicators and arrows.
 * The text styles are filled first because the style sheet reads sizes from them; the finished
 * theme is built once and then installed on the application. Widgets choose a variant through
 * dynamic properties such as "kind", which the sheet's selectors and the proxy style both read, so
 * the helpers that set them polish the widget again. Icons are glyphs of an icon font, drawn to
 * pixmaps and cached until the fonts are registered.
 */
#include "kit/theme.h"

#include "kit/text_labels.h"

#include "core/app_fonts.h"

#include "kit/tabular_figures.h"
#include "kit/text.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QPushButton>
#include <QRawFont>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextStream>

#include <iterator>

namespace kit {

namespace {

// Serves as the family name in every text style and also as the name prefix by which
// registerThemeFonts picks the fonts that get tabular figures, so the two must stay in step.
const QString kInter = QStringLiteral("Inter");
const QString kIcons = QStringLiteral("lucide");

QColor col(QRgb v) { return palette::color(v); }

// Disabled content: ink at 38 % opacity.
constexpr QRgb kDisabled = 0x61101828;

// The line height is only carried in the struct: QFont has no place for it, so font() drops it and
// code that spaces lines has to read it from here.
TextStyle style(qreal size, qreal lineHeight, int weight, QRgb colour)
{
    TextStyle s;
    s.size = size;
    s.lineHeight = lineHeight;
    s.weight = weight;
    s.color = col(colour);
    return s;
}

// QString::number writes no trailing zeros and uses a dot whatever the locale, so 16 becomes
// "16px" and 14.5 becomes "14.5px", both valid in a style sheet.
QString px(qreal v) { return QString::number(v) + QStringLiteral("px"); }

// The values of the "kind" property of buttons, in the order of ButtonKind.
constexpr const char* kButtonKinds[] = {"filled", "outlined", "text", "segment", "danger",
                                        "dangerText", "link", "onAccent", "onAccentText", "onDark"};

// The application style sheet. Kept in one place so every plain control
// takes the same shapes: radius 8 for controls, 12 for cards and menus.
QString buildStyleSheet(const Theme& t)
{
    using namespace palette;
    // The colours become strings once, up front, because nearly every rule below splices some of
    // them in.
    const QString accentC = css(accent), inkC = css(ink), mutedC = css(muted), lineC = css(line),
                  errorC = css(errorRed), pageC = css(page), headerC = css(headerFill),
                  selC = css(selectionFill), ruleC = css(rowRule), whiteC = css(white), disabledC = css(kDisabled);
    // A text stream on a string appends straight to it, so s is complete at the return without a
    // flush. Its default C locale also keeps group separators out of the numbers.
    QString s;
    QTextStream o(&s);

    // Dialogs and cards are white; pages take the window colour (page).
    o << "QDialog { background: " << whiteC << "; }\n";
    // This is the selector makeCard aims at when it sets "kind" to "card". It matches QFrame and
    // its subclasses, not a bare QWidget.
    o << "QFrame[kind=\"card\"] { background: " << whiteC << "; border: 1px solid " << lineC
      << "; border-radius: " << metrics::cardRadius << "px; }\n";
    // 4 and 5 are the numeric values of QFrame::HLine and QFrame::VLine. The separator is painted
    // as a filled background, so its border is taken away.
    o << "QFrame[frameShape=\"4\"], QFrame[frameShape=\"5\"] { background: " << lineC
      << "; border: none; min-height: 1px; min-width: 1px; }\n";
    // Each shape is capped across its own direction only; along its length the layout can stretch
    // it freely.
    o << "QFrame[frameShape=\"4\"] { max-height: 1px; } QFrame[frameShape=\"5\"] { max-width: 1px; }\n";

    // Push buttons are drawn by the proxy style (ThemeStyle), which keeps
    // Qt's own placement of icon and text in both directions.
    o << "QToolButton { background: transparent; color: " << inkC << "; border: none; border-radius: "
      << metrics::controlRadius << "px; padding: 6px; }\n";
    o << "QToolButton:hover { background: " << pageC << "; } QToolButton:pressed { background: " << lineC << "; }\n";
    // It weighs as much as the hover and pressed rules above, so its place after them decides: a
    // checked button keeps the selection fill under the pointer.
    o << "QToolButton:checked { background: " << selC << "; color: " << accentC << "; }\n";

    // Text fields: white, 1-wide line border of radius 8, focused 2-wide
    // accent; property error=true turns the border error red.
    const QString fields = QStringLiteral(
        "QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox");
    o << fields << " { background: " << whiteC << "; color: " << inkC << "; border: 1px solid " << lineC
      << "; border-radius: " << metrics::controlRadius << "px; padding: 0px 13px; selection-background-color: "
      << selC << "; selection-color: " << inkC << "; font-size: " << px(t.bodyMedium.size) << "; }\n";
    // The minimum height counts the content without the border, so a resting field comes to 46 + 1
    // + 1 = 48 high.
    o << "QLineEdit, QAbstractSpinBox, QComboBox { min-height: 46px; }\n";
    o << "QTextEdit, QPlainTextEdit { padding: 8px 9px; }\n";
    // The padding shrinks by what the border grows, so the text does not jump when focus arrives:
    // 1 + 13 = 14 at rest and 2 + 12 = 14 focused.
    o << "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus, QComboBox:on"
      << " { border: 2px solid " << accentC << "; padding: 0px 12px; }\n";
    // The focus rule above has just given text edits the padding of one-line fields, so this has
    // to follow it. The sums match the resting state again: 8 + 1 = 7 + 2 down and 9 + 1 = 8 + 2
    // across.
    o << "QTextEdit:focus, QPlainTextEdit:focus { padding: 7px 8px; }\n";
    // Read-only rich text shown as part of a page (kit::makeTextView): no field look.
    o << "QTextEdit[textView=\"true\"], QTextEdit[textView=\"true\"]:focus { background: transparent; border: none; "
         "padding: 0px; }\n";
    o << "QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QAbstractSpinBox:disabled, "
         "QComboBox:disabled { color: "
      << disabledC << "; }\n";
    // An attribute selector weighs the same as :focus, so coming later this rule also takes over
    // the border of a focused field. The next rule, with both selectors, brings back the 2-wide
    // border in the error colour. Neither touches the padding.
    o << "QLineEdit[error=\"true\"], QTextEdit[error=\"true\"], QPlainTextEdit[error=\"true\"], "
         "QAbstractSpinBox[error=\"true\"], QComboBox[error=\"true\"] { border: 1px solid "
      << errorC << "; }\n";
    o << "QLineEdit[error=\"true\"]:focus, QTextEdit[error=\"true\"]:focus, QPlainTextEdit[error=\"true\"]:focus, "
         "QAbstractSpinBox[error=\"true\"]:focus, QComboBox[error=\"true\"]:focus { border: 2px solid "
      << errorC << "; }\n";
    // Placing the button against the border rectangle keeps the field's own side padding from
    // pushing it inwards.
    o << "QComboBox::drop-down, QDateEdit::drop-down { border: none; width: 36px; subcontrol-origin: border; "
         "subcontrol-position: center right; }\n";
    o << "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { border: none; width: 28px; "
         "subcontrol-origin: border; }\n";
    o << "QAbstractSpinBox::up-button { subcontrol-position: top right; margin-top: 4px; }\n";
    o << "QAbstractSpinBox::down-button { subcontrol-position: bottom right; margin-bottom: 4px; }\n";
    o << "QComboBox::down-arrow, QDateEdit::down-arrow { image: url(:/kestrova/shell/chevron-down-muted.svg); "
         "width: 18px; height: 18px; }\n";
    o << "QComboBox::down-arrow:disabled, QDateEdit::down-arrow:disabled { "
         "image: url(:/kestrova/shell/chevron-down-disabled.svg); }\n";
    o << "QAbstractSpinBox::up-arrow { image: url(:/kestrova/shell/chevron-up-muted.svg); width: 14px; height: 14px; }\n";
    o << "QAbstractSpinBox::down-arrow { image: url(:/kestrova/shell/chevron-down-muted.svg); width: 14px; "
         "height: 14px; }\n";
    // The :off state belongs to an arrow that cannot step further, such as the up arrow at the
    // maximum, so it greys out while the box itself is still enabled.
    o << "QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off { "
         "image: url(:/kestrova/shell/chevron-up-disabled.svg); }\n";
    o << "QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off { "
         "image: url(:/kestrova/shell/chevron-down-disabled.svg); }\n";
    // Two type selectors outweigh the single one of the general QAbstractItemView and
    // QAbstractScrollArea rules further down, so the popup list keeps these values although it
    // comes first.
    o << "QComboBox QAbstractItemView { background: " << whiteC << "; border: 1px solid " << lineC
      << "; outline: 0px; padding: 4px; selection-background-color: " << selC << "; selection-color: " << inkC
      << "; }\n";
    o << "QComboBox QAbstractItemView::item { min-height: 36px; padding: 0px 8px; border-radius: 6px; }\n";

    // Check boxes and radio buttons: the proxy style draws the indicators.
    o << "QCheckBox, QRadioButton { color: " << inkC << "; spacing: 10px; background: transparent; }\n";
    o << "QCheckBox:disabled, QRadioButton:disabled { color: " << disabledC << "; }\n";

    // Tabs: muted labels, the selected one accent over the selection fill
    // with an accent rule.
    o << "QTabWidget::pane { background: " << whiteC << "; border: 1px solid " << lineC
      << "; border-radius: " << metrics::cardRadius << "px; top: -1px; }\n";
    // A qproperty- entry sets a real property of the widget when it is polished; this one turns
    // off the base line QTabBar would draw under the tabs.
    o << "QTabBar { qproperty-drawBase: 0; }\n";
    // The transparent bottom border holds the room for the accent rule of the selected tab, so a
    // label does not move when its tab is chosen.
    o << "QTabBar::tab { background: transparent; color: " << mutedC
      << "; border: none; border-bottom: 2px solid transparent; padding: 10px 16px; margin-right: 4px; "
      << "font-size: " << px(t.labelLarge.size) << "; font-weight: " << t.labelLarge.weight << "; min-height: 24px; }\n";
    o << "QTabBar::tab:hover { color: " << inkC << "; }\n";
    o << "QTabBar::tab:selected { color: " << accentC << "; background: " << selC << "; border-bottom: 2px solid "
      << accentC << "; border-top-left-radius: " << metrics::controlRadius << "px; border-top-right-radius: "
      << metrics::controlRadius << "px; }\n";
    o << "QTabBar::tab:disabled { color: " << disabledC << "; }\n";

    // Scroll bars: thin, no arrows, a rounded handle.
    o << "QScrollBar:vertical { background: transparent; width: 10px; margin: 0px; }\n";
    o << "QScrollBar:horizontal { background: transparent; height: 10px; margin: 0px; }\n";
    // The bar is 10 wide and the margin takes 2 on either side, which leaves a handle of 6; a
    // radius of 3 therefore rounds its ends fully. The colour is the muted one with its brightness
    // raised by a factor of 1.6.
    o << "QScrollBar::handle { background: " << col(muted).lighter(160).name() << "; border-radius: 3px; margin: 2px; }\n";
    o << "QScrollBar::handle:hover { background: " << mutedC << "; }\n";
    // Without a minimum length the handle would shrink with the length of the content until it
    // could hardly be grabbed.
    o << "QScrollBar::handle:vertical { min-height: 32px; } QScrollBar::handle:horizontal { min-width: 32px; }\n";
    // Giving the line buttons no size is what removes the arrows and lets the groove use the whole
    // length.
    o << "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }\n";
    o << "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n";
    o << "QAbstractScrollArea { background: " << whiteC << "; border: 1px solid " << lineC
      << "; border-radius: " << metrics::cardRadius << "px; }\n";
    // QScrollArea is itself a QAbstractScrollArea and both selectors weigh the same, so this must
    // stay after the rule above to take the frame and the white fill off again.
    o << "QScrollArea { background: transparent; border: none; border-radius: 0px; }\n";
    // The first QWidget is the area's viewport and the second the content placed in it. Both must
    // be transparent for the page behind to show through.
    o << "QScrollArea > QWidget > QWidget { background: transparent; }\n";

    // Menus and tooltips.
    o << "QMenu { background: " << whiteC << "; border: 1px solid " << lineC << "; border-radius: "
      << metrics::cardRadius << "px; padding: 6px; }\n";
    o << "QMenu::item { color: " << inkC << "; padding: 9px 16px; border-radius: " << metrics::controlRadius
      << "px; background: transparent; font-size: " << px(t.bodyMedium.size) << "; }\n";
    o << "QMenu::item:selected { background: " << selC << "; }\n";
    o << "QMenu::item:disabled { color: " << disabledC << "; }\n";
    o << "QMenu::separator { height: 1px; background: " << lineC << "; margin: 4px 8px; }\n";
    o << "QToolTip { background: " << inkC << "; color: " << whiteC << "; border: none; padding: 6px 10px; }\n";

    // Tables, lists and trees: white, row rules, heading row header fill.
    o << "QAbstractItemView { background: " << whiteC << "; color: " << inkC << "; alternate-background-color: "
      << headerC << "; selection-background-color: " << selC << "; selection-color: " << inkC
      << "; gridline-color: " << ruleC << "; outline: 0px; }\n";
    o << "QTableView::item, QTreeView::item { padding: 0px 12px; }\n";
    o << "QListView::item { padding: 8px 12px; }\n";
    o << "QHeaderView { background: " << headerC << "; border: none; border-top-left-radius: "
      << metrics::cardRadius << "px; border-top-right-radius: " << metrics::cardRadius << "px; }\n";
    // The section asks for one less than the heading height because its 1px bottom border is added
    // on top, which brings the total to headingRowHeight.
    o << "QHeaderView::section { background: " << headerC << "; color: " << mutedC
      << "; border: none; border-bottom: 1px solid " << lineC << "; padding: 0px 12px; min-height: "
      << metrics::headingRowHeight - 1 << "px; font-size: " << px(t.labelMedium.size)
      << "; font-weight: " << t.labelMedium.weight << "; }\n";
    o << "QTableCornerButton::section { background: " << headerC << "; border: none; }\n";

    // Progress, sliders, group boxes.
    o << "QProgressBar { background: " << lineC << "; border: none; border-radius: 4px; color: " << inkC
      << "; text-align: center; max-height: 8px; }\n";
    o << "QProgressBar::chunk { background: " << accentC << "; border-radius: 4px; }\n";
    o << "QSlider::groove:horizontal { height: 4px; background: " << lineC << "; border-radius: 2px; }\n";
    o << "QSlider::sub-page:horizontal { background: " << accentC << "; border-radius: 2px; }\n";
    // The negative margin lets the handle stand out of the groove: 4 + 7 + 7 = 18, its own height.
    // A radius of 9, half of 18, makes it a circle. Change one of these numbers and the others
    // must follow.
    o << "QSlider::handle:horizontal { background: " << accentC << "; width: 18px; height: 18px; margin: -7px 0px; "
      << "border-radius: 9px; }\n";
    o << "QGroupBox { border: 1px solid " << lineC << "; border-radius: " << metrics::cardRadius
      << "px; margin-top: 14px; padding-top: 8px; background: " << whiteC << "; }\n";
    o << "QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0px 4px; color: " << mutedC << "; }\n";

    // Button kinds the style sheet draws (setButtonKind). They come after the
    // plain QToolButton rules: of two rules as specific, the later one holds,
    // so their fills stay the same on hover and press.
    o << "QPushButton[kind=\"dangerText\"] { color: " << errorC << "; }\n";
    o << "QPushButton[kind=\"link\"] { color: " << accentC
      << "; border: none; background: transparent; padding: 0px; min-height: 24px; }\n";
    // An alpha of 51 out of 255 is 20 % white, so the button is a lighter shade of whatever lies
    // behind it and needs no colour of its own.
    o << "QPushButton[kind=\"onAccent\"] { background: rgba(255,255,255,51); color: " << whiteC
      << "; border: none; border-radius: " << metrics::controlRadius << "px; min-height: 36px; padding: 0px 16px; }\n";
    o << "QPushButton[kind=\"onAccentText\"] { background: transparent; color: " << whiteC
      << "; border: none; min-height: 36px; padding: 0px 12px; }\n";
    o << "QPushButton[kind=\"onAccent\"]:disabled, QPushButton[kind=\"onAccentText\"]:disabled "
         "{ color: rgba(255,255,255,150); }\n";
    o << "QToolButton[kind=\"outlined\"] { background: " << whiteC << "; border: 1px solid " << lineC
      << "; border-radius: " << metrics::controlRadius << "px; }\n";
    o << "QToolButton[kind=\"onDark\"] { background: transparent; border: none; border-radius: "
      << metrics::controlRadius << "px; }\n";
    // With an attribute and a state this outweighs both the plain onDark rule and the general
    // hover rule. Pressed has no rule as specific, so a press under the pointer keeps this fill.
    o << "QToolButton[kind=\"onDark\"]:hover { background: " << css(darkHover) << "; }\n";

    // Password fields hide what is typed behind bullets.
    o << "QLineEdit[kind=\"password\"] { lineedit-password-character: 8226; }\n";

    // Account.
    o << "QLabel#initials { background: " << selC << "; color: " << accentC << "; border-radius: 16px; }\n";
    o << "QPushButton#language { text-align: left; padding: 0px 40px 0px 13px; min-height: 44px; font-weight: 400; }\n";

    // Shell.
    o << "QWidget#shopMenuCard { background: " << whiteC << "; border: 1px solid " << lineC
      << "; border-radius: " << metrics::cardRadius << "px; }\n";

    // Held receipts.
    o << "QFrame#heldSideCustomer { border: 1px solid " << lineC << "; border-radius: 10px; }\n";

    // Till
    // The square outlined step buttons of the receipt's lines keep their
    // look under the pointer.
    o << "QToolButton[kind=\"step\"], QToolButton[kind=\"step\"]:hover, QToolButton[kind=\"step\"]:pressed { border: 1px solid "
      << lineC << "; border-radius: 8px; background: " << whiteC << "; }\n";
    // The reset chip of an overridden amount.
    o << "QToolButton[kind=\"resetPill\"], QToolButton[kind=\"resetPill\"]:hover, QToolButton[kind=\"resetPill\"]:pressed { "
         "border: 1px solid " << lineC << "; border-radius: 12px; padding: 2px 8px; color: " << accentC << "; background: "
      << selC << "; }\n";
    // The bordered quantity of a line.
    o << "QLabel[kind=\"qtyBox\"] { border: 1px solid " << lineC << "; border-radius: 8px; padding: 0px 6px; background: "
      << whiteC << "; }\n";
    // Badges: the active group's mark, the number of held sales.
    o << "QLabel[kind=\"groupBadge\"] { background: " << accentC << "; border-radius: 6px; padding: 1px 6px; }\n";
    o << "QLabel[kind=\"heldBadge\"] { background: " << errorC << "; border-radius: 8px; }\n";
    // Amounts that open their editor: plain text in the colour of what
    // they show ("link" names the colour).
    const std::pair<const char*, QString> links[] = {
        {"ink", inkC}, {"accent", accentC}, {"error", errorC}, {"muted", mutedC}};
    // Writes one rule per name in the table. A "link" value that is not listed matches none of
    // them, so a new colour needs an entry here as well as at the widget that sets it.
    for (const auto& [name, colour] : links)
        o << "QPushButton[link=\"" << name << "\"] { color: " << colour
          << "; border: none; background: transparent; padding: 2px 6px; min-height: 28px; }\n";
    // A group's name: blue while the group is the active one.
    for (const auto& [name, colour] : {std::pair<const char*, QString>{"ink", inkC}, {"accent", accentC}})
        o << "QPushButton[groupName=\"" << name << "\"] { color: " << colour
          << "; font-weight: 700; padding: 2px 4px; border: none; background: transparent; }\n";
    // The catalog's grid and list draw their own tiles and rows.
    o << "QListView[kind=\"tiles\"] { background: transparent; }\n";
    // The payment sheet: the field the keypad types into, the chosen quick
    // sum, the change box (green when there is change to give).
    o << "QLineEdit[keypadTarget=\"true\"], QLineEdit[keypadTarget=\"true\"]:focus { border: 2px solid " << accentC
      << "; border-radius: 8px; padding: 6px 10px; }\n";
    o << "QPushButton#quickCash[chosen=\"true\"] { background: " << selC << "; }\n";
    // The "tone" property picks one of two looks, "change" or "none". Other values match neither
    // pair of rules and leave the box without a fill.
    o << "QWidget#changeBox[tone=\"change\"] { background: #ECFDF3; border-radius: 8px; }\n";
    o << "QWidget#changeBox[tone=\"change\"] QLabel { color: #067647; }\n";
    o << "QWidget#changeBox[tone=\"none\"] { background: #F2F4F7; border-radius: 8px; }\n";
    o << "QWidget#changeBox[tone=\"none\"] QLabel { color: " << mutedC << "; }\n";
    // The sale-done screen's round check mark.
    o << "QLabel[kind=\"doneMark\"] { color: #12B76A; background: #D1FADF; border-radius: 36px; }\n";
    return s;
}

// Fusion with the theme's indicators and arrows.
class ThemeStyle : public QProxyStyle {
public:
    // The proxy takes ownership of the Fusion style created here. What the overrides below do not
    // handle ends up there.
    ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // Returns fixed logical sizes whatever the option and the widget say; metrics not named here
    // keep the base style's value.
    int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override
    {
        switch (m) {
        // 20 is the side of the square that drawCheck and drawRadio receive, and indicatorRect
        // derives its drawing size from it.
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
            return 20;
        case PM_ToolBarIconSize:
        case PM_LargeIconSize:
            return metrics::iconSize;
        case PM_ButtonIconSize:
        case PM_SmallIconSize:
            return 18;
        case PM_DefaultFrameWidth:
            return 1;
        default:
            return QProxyStyle::pixelMetric(m, opt, w);
        }
    }

    int styleHint(StyleHint h, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override
    {
        switch (h) {
        case SH_DialogButtonBox_ButtonsHaveIcons:
            return 0;
        case SH_ComboBox_Popup:
            return 0;  // a list below the field, not a menu over it
        case SH_ComboBox_AllowWheelScrolling:
            // A wheel passing over a dropdown never steps it: its value
            // changes only when the user opens it or types into it.
            return 0;
        // The form layout aligns its labels by this hint, which sets them at the left and
        // vertically centred beside their fields.
        case SH_FormLayoutLabelAlignment:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return QProxyStyle::styleHint(h, opt, w, ret);
        }
    }

    // The style sheet has rules for QCheckBox and QRadioButton but none for their indicator part,
    // so the marks themselves are painted here.
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override
    {
        switch (pe) {
        case PE_IndicatorCheckBox:
            drawCheck(opt, p);
            return;
        case PE_IndicatorRadioButton:
            drawRadio(opt, p);
            return;
        case PE_IndicatorArrowDown:
        case PE_IndicatorArrowUp:
        case PE_IndicatorArrowLeft:
        case PE_IndicatorArrowRight:
            drawArrow(pe, opt, p);
            return;
        // Returning without painting is what suppresses these two frames; passing them on would
        // bring back Fusion's own.
        case PE_FrameFocusRect:
        case PE_FrameDefaultButton:
            return;  // fields show focus by their border; default buttons are filled
        default:
            QProxyStyle::drawPrimitive(pe, opt, p, w);
        }
    }

    // A push button is painted in stages, and only its bevel and its label are taken over. If the
    // option is not really a button option the cast gives null, and the stage goes to the base
    // style like the rest.
    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const override
    {
        if (ce == CE_PushButtonBevel) {
            if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
                drawButtonPanel(*b, p, w);
                return;
            }
        }
        if (ce == CE_PushButtonLabel) {
            if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
                // The option is const and belongs to the caller, so the text colour is put into a
                // copy. Both palette roles are set so that the colour holds whichever of them the
                // label is painted with.
                QStyleOptionButton copy = *b;
                const QColor text = buttonTextColor(*b, w);
                copy.palette.setColor(QPalette::ButtonText, text);
                copy.palette.setColor(QPalette::WindowText, text);
                // Only a button with both an icon and a text needs the grouped layout. One with
                // just a text or just an icon is centred well enough by the base style.
                if (!copy.icon.isNull() && !copy.text.isEmpty()) {
                    drawIconAndText(copy, p);
                    return;
                }
                QProxyStyle::drawControl(ce, &copy, p, w);
                return;
            }
        }
        QProxyStyle::drawControl(ce, opt, p, w);
    }

    // The text of a label, a button or a box the toolkit paints for us: its
    // numbers read in their order in either direction (wholeNumbers), as in
    // what the kit paints itself. Only what is painted changes: the widget's
    // text stays as it was set.
    void drawItemText(QPainter* p, const QRect& rect, int flags, const QPalette& pal, bool enabled, const QString& text,
                      QPalette::ColorRole role) const override
    {
        QProxyStyle::drawItemText(p, rect, flags, pal, enabled, wholeNumbers(text), role);
    }

    // Adds the side padding twice and 16 to the height, then raises the height to the kind's
    // minimum. A filled button with contents of 80 by 20 asks for 80 + 2 * 20 = 120 wide and the
    // larger of 36 and filledButtonHeight high.
    QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& contents,
                           const QWidget* w) const override
    {
        if (ct == CT_PushButton) {
            // Folding the six text-like kinds into one lets the two chains below test for text
            // alone. A new kind gets its size through textLike or through the last branch, which
            // is the outlined one.
            const ButtonKind kind = textLike(kindOf(w, opt)) ? ButtonKind::text : kindOf(w, opt);
            const int pad = kind == ButtonKind::text ? 12 : kind == ButtonKind::segment ? 16 : 20;
            const int minH = kind == ButtonKind::text      ? metrics::textButtonHeight
                           : kind == ButtonKind::segment   ? metrics::segmentedHeight
                           : kind == ButtonKind::filled || kind == ButtonKind::danger ? metrics::filledButtonHeight
                                                           : metrics::outlinedButtonHeight;
            return QSize(contents.width() + 2 * pad, qMax(contents.height() + 16, minH));
        }
        return QProxyStyle::sizeFromContents(ct, opt, contents, w);
    }

    // Runs again for the same widget whenever a helper unpolishes and polishes it, so each step
    // here must give the same result when repeated.
    void polish(QWidget* w) override
    {
        QProxyStyle::polish(w);
        // Text from the server or a person is never read as rich text: a
        // label that does not ask for a format shows plain text.
        if (auto* label = qobject_cast<QLabel*>(w)) makePlainByDefault(label);
        // A wheel over a closed dropdown goes on to the form around it, and
        // does not give it the focus (where the arrow keys would step it):
        // a click or Tab does.
        if (qobject_cast<QComboBox*>(w)) {
            // WheelFocus is StrongFocus plus focus by wheel, so only that part is dropped. A
            // dropdown given another policy on purpose, such as no focus, keeps it.
            if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
            // Installing the same filter twice does not make it run twice: Qt moves the existing
            // entry to the front.
            w->installEventFilter(this);
        }
        if (qobject_cast<QPushButton*>(w)) {
            // Makes Qt repaint the button when the pointer enters or leaves; drawButtonPanel
            // depends on it for its hover fill.
            w->setAttribute(Qt::WA_Hover);
            // The attribute marks a font that was set on the widget itself, and such a font is
            // left alone. Because it is cleared again below, a second polish still sees the button
            // as having no font of its own.
            if (!w->testAttribute(Qt::WA_SetFont)) {
                w->setFont(theme().labelLarge.font());
                w->setAttribute(Qt::WA_SetFont, false);  // a later app font or style sheet may still apply
            }
        }
        // Menus and combo-box popups have rounded corners: their windows
        // must be see-through outside the rounded frame.
        if (qobject_cast<QMenu*>(w)) {
            w->setAttribute(Qt::WA_TranslucentBackground);
            w->setWindowFlag(Qt::FramelessWindowHint);
        }
    }
    using QProxyStyle::polish;

    void unpolish(QWidget* w) override
    {
        // Takes back only the event filter. The focus policy, the hover attribute and the window
        // flags stay as polish left them, and polishing again sets them to the same values.
        if (qobject_cast<QComboBox*>(w)) w->removeEventFilter(this);
        QProxyStyle::unpolish(w);
    }
    using QProxyStyle::unpolish;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The dropdown would take the wheel without using it; left untaken,
        // it reaches the scroll area that holds the form.
        if (event->type() == QEvent::Wheel && qobject_cast<QComboBox*>(watched)) {
            // Both steps are needed: returning true keeps the dropdown from seeing the wheel, and
            // the cleared accept flag makes Qt offer the event to the parent widget next.
            event->ignore();
            return true;
        }
        return QProxyStyle::eventFilter(watched, event);
    }

private:
    // The look of a push button: its "kind" property, else filled for the
    // default button and outlined for the rest.
    static ButtonKind kindOf(const QWidget* w, const QStyleOption* opt)
    {
        // A missing widget and an unset property both give an empty string, which matches no name
        // and falls through to the default-button test.
        const QString kind = w ? w->property("kind").toString() : QString();
        // The index is cast straight to ButtonKind, so "danger" at index 4 becomes the enumerator
        // with value 4. Adding or moving a name means changing the enum in the same way.
        for (int i = 0; i < int(std::size(kButtonKinds)); ++i)
            if (kind == QLatin1String(kButtonKinds[i])) return ButtonKind(i);
        // Reached only when no known kind is set, so an explicit kind wins: a default button
        // marked "outlined" stays outlined. Unknown names are treated like no name at all.
        if (const auto* b = qstyleoption_cast<const QStyleOptionButton*>(opt))
            if (b->features & QStyleOptionButton::DefaultButton) return ButtonKind::filled;
        return ButtonKind::outlined;
    }

    // Kinds sized as a text button (the style sheet sizes and draws the
    // boxes of link and the on-accent kinds itself).
    static bool textLike(ButtonKind kind)
    {
        // There is no default label, so a compiler that checks switches can point out a kind added
        // later. The return after it serves only values outside the enum.
        switch (kind) {
        case ButtonKind::text:
        case ButtonKind::dangerText:
        case ButtonKind::link:
        case ButtonKind::onAccent:
        case ButtonKind::onAccentText:
        case ButtonKind::onDark: return true;
        case ButtonKind::filled:
        case ButtonKind::outlined:
        case ButtonKind::segment:
        case ButtonKind::danger: return false;
        }
        return false;
    }

    // Icon and text centred as one group, the icon at the start edge in
    // either direction.
    void drawIconAndText(const QStyleOptionButton& b, QPainter* p) const
    {
        const QRect r = b.rect;
        // Picks the pixmap stored for that state; for icons made by icon() the disabled one is
        // already drawn in the disabled colour.
        const QIcon::Mode mode = (b.state & State_Enabled) ? QIcon::Normal : QIcon::Disabled;
        // The pixmap is asked for at the ratio of the device being painted on, so it stays sharp
        // on a dense screen. A painter without a device counts as ratio 1.
        const QPixmap pm = b.icon.pixmap(b.iconSize, p->device() ? p->device()->devicePixelRatio() : 1.0, mode);
        const QSize iconSize = b.iconSize;
        const int gap = 6;
        // The extra pixel covers rounding of the advance, so that a text that just fits is not
        // shortened.
        const int textWidth = b.fontMetrics.horizontalAdvance(b.text) + 1;
        // Capping the group at the button's width keeps x from falling left of the button. With a
        // width of 200, an icon of 18 and a text of 101 the total is 125, x is 37 and the text
        // starts at 61. With a width of 90 the total is 90, x is 0 and the text gets 66.
        const int total = qMin(iconSize.width() + gap + textWidth, r.width());
        const int x = r.x() + (r.width() - total) / 2;
        QRect iconRect(x, r.y() + (r.height() - iconSize.height()) / 2, iconSize.width(), iconSize.height());
        QRect textRect(x + iconSize.width() + gap, r.y(), qMax(0, total - iconSize.width() - gap), r.height());
        // The rectangles were worked out for left to right, and visualRect mirrors them inside the
        // button for right to left. In the example of width 200 the icon moves from 37 to 145 and
        // the text from 61 to 38.
        iconRect = QStyle::visualRect(b.direction, r, iconRect);
        textRect = QStyle::visualRect(b.direction, r, textRect);
        proxy()->drawItemPixmap(p, iconRect, Qt::AlignCenter, pm);
        // The text is shortened only when the cap above took room from it.
        const QString text = textWidth <= textRect.width() ? b.text
                                                           : b.fontMetrics.elidedText(b.text, Qt::ElideRight, textRect.width());
        // Going through proxy() brings this text to the drawItemText override too, so its numbers
        // are treated as in labels the base style paints.
        proxy()->drawItemText(p, textRect, Qt::AlignCenter | Qt::TextShowMnemonic, b.palette, b.state & State_Enabled, text,
                              QPalette::ButtonText);
    }

    static bool accentBorder(const QWidget* w) { return w && w->property("accentBorder").toBool(); }

    static QColor buttonTextColor(const QStyleOptionButton& b, const QWidget* w)
    {
        const bool enabled = b.state & State_Enabled;
        // Checked before the kind, so all kinds share one disabled text colour.
        if (!enabled) return col(kDisabled);
        switch (kindOf(w, &b)) {
        case ButtonKind::filled:
        case ButtonKind::danger: return col(palette::white);
        case ButtonKind::text:
        case ButtonKind::link:
        case ButtonKind::onDark: return col(palette::accent);
        case ButtonKind::dangerText: return col(palette::errorRed);
        case ButtonKind::onAccent:
        case ButtonKind::onAccentText: return col(palette::white);
        // The label turns white only with the accent fill that drawButtonPanel gives a checked
        // segment; the two must change together.
        case ButtonKind::segment: return (b.state & State_On) ? col(palette::white) : col(palette::ink);
        case ButtonKind::outlined: return accentBorder(w) ? col(palette::accent) : col(palette::ink);
        }
        return col(palette::ink);
    }

    static void drawButtonPanel(const QStyleOptionButton& b, QPainter* p, const QWidget* w)
    {
        const bool enabled = b.state & State_Enabled;
        const bool down = b.state & State_Sunken;
        // Masked by the enabled state, so a disabled button does not react to the pointer.
        const bool hover = (b.state & State_MouseOver) && enabled;
        const bool on = b.state & State_On;
        // Transparent doubles as "nothing to draw": kinds that set no border keep it, and the pen
        // is then left out.
        QColor fill = Qt::transparent, border = Qt::transparent;
        switch (kindOf(w, &b)) {
        case ButtonKind::filled:
            // The order of the tests is the order of precedence: disabled, then pressed, then
            // hovered, then at rest.
            fill = !enabled ? col(palette::line) : down ? col(palette::accent).darker(125)
                 : hover ? col(palette::accent).darker(110) : col(palette::accent);
            break;
        case ButtonKind::danger:
            fill = !enabled ? col(palette::line) : down ? col(palette::errorRed).darker(125)
                 : hover ? col(palette::errorRed).darker(110) : col(palette::errorRed);
            break;
        case ButtonKind::outlined:
            fill = down ? col(palette::line) : hover ? col(palette::page) : col(palette::white);
            // The accent border applies only while the button is enabled; a disabled one falls
            // back to the neutral line colour.
            border = accentBorder(w) && enabled ? col(palette::accent) : col(palette::line);
            break;
        case ButtonKind::text:
        case ButtonKind::dangerText:
        case ButtonKind::link:
        case ButtonKind::onAccent:
        case ButtonKind::onAccentText:
        case ButtonKind::onDark:
            fill = down ? col(palette::line) : hover ? col(palette::selectionFill) : Qt::transparent;
            break;
        case ButtonKind::segment:
            // The checked state is tested first, so a chosen segment keeps its accent fill while
            // it is hovered or pressed.
            fill = on ? (enabled ? col(palette::accent) : col(palette::line))
                 : down ? col(palette::line) : hover ? col(palette::page) : col(palette::white);
            border = on && enabled ? col(palette::accent) : col(palette::line);
            break;
        }
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
        p->setBrush(fill);
        // A 1-wide pen is centred on its path, so the half-pixel inset puts it on whole pixels.
        // For a width of 100 the path runs from 0.5 to 99.5 and the border covers 0 to 1 and 99 to
        // 100; without the inset it would be blurred and half outside.
        p->drawRoundedRect(QRectF(b.rect).adjusted(0.5, 0.5, -0.5, -0.5), metrics::controlRadius, metrics::controlRadius);
        p->restore();
    }

    static QRectF indicatorRect(const QStyleOption* opt)
    {
        // Takes the largest centred square with 1 to spare on each side: a 20 by 20 rectangle
        // gives 18 by 18 from 1 to 19. The centre is taken from a QRectF because that of a QRect
        // is a whole pixel and would shift the mark by up to half a pixel.
        const qreal side = qMin(opt->rect.width(), opt->rect.height()) - 2;
        QRectF r(0, 0, side, side);
        r.moveCenter(QRectF(opt->rect).center());
        return r;
    }

    static void drawCheck(const QStyleOption* opt, QPainter* p)
    {
        const bool enabled = opt->state & State_Enabled;
        const bool on = opt->state & State_On;
        const bool partial = opt->state & State_NoChange;
        // The inset is half of the 1.5-wide outline, so the outer edge of the stroke stays within
        // the square. An 18 square leaves a box of 16.5.
        const QRectF r = indicatorRect(opt).adjusted(0.75, 0.75, -0.75, -0.75);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QColor fill = enabled ? col(palette::accent) : col(kDisabled);
        // Partial is drawn whenever its flag is set, even together with the on flag, as the inner
        // test looks at it first.
        if (on || partial) {
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(r, 4, 4);
            QPen pen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            if (partial) {
                p->drawLine(QPointF(r.left() + r.width() * 0.28, r.center().y()),
                            QPointF(r.right() - r.width() * 0.28, r.center().y()));
            } else {
                // The three points of the tick are fractions of the box, so it scales with the
                // indicator. In a box of 16.5 the stroke starts about 4.1 across and 8.6 down,
                // turns at 7.1 and 11.6, and ends at 12.5 and 5.4.
                QPainterPath path;
                path.moveTo(r.left() + r.width() * 0.25, r.top() + r.height() * 0.52);
                path.lineTo(r.left() + r.width() * 0.43, r.top() + r.height() * 0.70);
                path.lineTo(r.left() + r.width() * 0.76, r.top() + r.height() * 0.33);
                p->drawPath(path);
            }
        } else {
            p->setPen(QPen(enabled ? col(palette::muted) : col(kDisabled), 1.5));
            p->setBrush(col(palette::white));
            p->drawRoundedRect(r, 4, 4);
        }
        p->restore();
    }

    static void drawRadio(const QStyleOption* opt, QPainter* p)
    {
        const bool enabled = opt->state & State_Enabled;
        const bool on = opt->state & State_On;
        // An 18 square leaves a circle of 16, and the 2-wide ring of the selected state reaches 1
        // beyond it on each side, which fills the 18 exactly.
        const QRectF r = indicatorRect(opt).adjusted(1, 1, -1, -1);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QColor ring = !enabled ? col(kDisabled) : on ? col(palette::accent) : col(palette::muted);
        p->setPen(QPen(ring, on ? 2.0 : 1.5));
        p->setBrush(col(palette::white));
        p->drawEllipse(r);
        if (on) {
            p->setPen(Qt::NoPen);
            p->setBrush(ring);
            // The dot is half the ring's diameter, 8 inside a ring of 16, and shares its centre
            // and colour.
            const qreal d = r.width() * 0.5;
            p->drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
        }
        p->restore();
    }

    static void drawArrow(PrimitiveElement pe, const QStyleOption* opt, QPainter* p)
    {
        const char32_t glyph = pe == PE_IndicatorArrowDown ? icons::chevronDown
                             : pe == PE_IndicatorArrowUp   ? icons::chevronUp
                             : pe == PE_IndicatorArrowLeft ? icons::chevronLeft
                                                           : icons::chevronRight;
        // The glyph follows the shorter side of its rectangle between 10 and 18: a side of 8 gives
        // 10, 14 gives 14 and 24 gives 18.
        const int size = qBound(10, qMin(opt->rect.width(), opt->rect.height()), 18);
        p->save();
        p->setFont(iconFont(size));
        p->setPen((opt->state & State_Enabled) ? col(palette::muted) : col(kDisabled));
        p->drawText(opt->rect, Qt::AlignCenter, iconText(glyph));
        p->restore();
    }
};

}  // namespace

// ---- TextStyle -------------------------------------------------------------

QFont TextStyle::font() const
{
    QFont f(kInter);
    // QFont accepts only whole pixel sizes above zero, so 14.5 is rounded and a size of 0 becomes
    // 1.
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The result suits a widget's own style sheet. It leaves the line height out, and a colour that is
// not fully opaque goes through palette::css, since the #rrggbb form cannot carry its alpha.
QString TextStyle::css() const
{
    return QStringLiteral("font-family: \"%1\"; font-size: %2; font-weight: %3; color: %4;")
        .arg(kInter, px(size))
        .arg(weight)
        .arg(color.alpha() == 255 ? color.name(QColor::HexRgb) : palette::css(color.rgba()));
}

TextStyle TextStyle::withSize(qreal px) const
{
    TextStyle s = *this;
    // Keeps the proportion of line height to size: the body style of 16 on 22, taken to 24, gets
    // 22 * 24 / 16 = 33. A style without a size has no proportion to keep, so its line height
    // becomes the new size and a division by zero is avoided.
    s.lineHeight = size > 0 ? lineHeight * px / size : px;
    s.size = px;
    return s;
}

TextStyle TextStyle::withWeight(int w) const
{
    TextStyle s = *this;
    s.weight = w;
    return s;
}

TextStyle TextStyle::withColor(const QColor& c) const
{
    TextStyle s = *this;
    s.color = c;
    return s;
}

// ---- Theme -----------------------------------------------------------------

TextStyle Theme::text(TextRole role) const
{
    switch (role) {
    case TextRole::displaySmall: return displaySmall;
    case TextRole::headlineMedium: return headlineMedium;
    case TextRole::headlineSmall: return headlineSmall;
    case TextRole::titleLarge: return titleLarge;
    case TextRole::titleMedium: return titleMedium;
    case TextRole::titleSmall: return titleSmall;
    case TextRole::bodyLarge: return bodyLarge;
    case TextRole::bodyMedium: return bodyMedium;
    case TextRole::bodySmall: return bodySmall;
    case TextRole::labelLarge: return labelLarge;
    case TextRole::labelMedium: return labelMedium;
    case TextRole::labelSmall: return labelSmall;
    }
    // Reached only by a value outside the enum, since each role above returns its own style.
    return bodyMedium;
}

Theme buildTheme()
{
    using namespace palette;
    // The order of the steps matters: text styles first, then the font and the palette, and the
    // style sheet last, because it is written from sizes and weights already stored in t.
    Theme t;
    t.displaySmall = style(44, 52, 700, ink);
    t.headlineMedium = style(32, 40, 700, ink);
    t.headlineSmall = style(28, 32, 700, ink);
    t.titleLarge = style(20, 28, 600, ink);
    t.titleMedium = style(17, 24, 600, ink);
    t.titleSmall = style(16, 22, 600, ink);
    t.bodyLarge = style(16, 24, 400, ink);
    t.bodyMedium = style(16, 22, 400, ink);
    t.bodySmall = style(14, 18, 400, muted);
    t.labelLarge = style(16, 20, 600, ink);
    t.labelMedium = style(14, 18, 500, ink);
    t.labelSmall = style(12, 16, 500, muted);

    // Widgets that are given no text style of their own start from the medium body style through
    // this font.
    t.font = t.bodyMedium.font();

    QPalette& p = t.palette;
    // All three groups get the same colours except for the text roles, which fade in the disabled
    // group. Active and inactive are kept alike so that a window does not change its look when it
    // loses focus.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool off = g == QPalette::Disabled;
        p.setColor(g, QPalette::Window, col(page));
        p.setColor(g, QPalette::WindowText, off ? col(kDisabled) : col(ink));
        p.setColor(g, QPalette::Base, col(white));
        p.setColor(g, QPalette::AlternateBase, col(headerFill));
        p.setColor(g, QPalette::Text, off ? col(kDisabled) : col(ink));
        p.setColor(g, QPalette::PlaceholderText, col(muted));
        p.setColor(g, QPalette::Button, col(white));
        p.setColor(g, QPalette::ButtonText, off ? col(kDisabled) : col(ink));
        p.setColor(g, QPalette::BrightText, col(white));
        // The selection is a background fill under unchanged ink, which is why the highlighted
        // text below is set to ink and not to white.
        p.setColor(g, QPalette::Highlight, col(selectionFill));
        p.setColor(g, QPalette::HighlightedText, col(ink));
        p.setColor(g, QPalette::Link, col(accent));
        p.setColor(g, QPalette::LinkVisited, col(accent));
        p.setColor(g, QPalette::ToolTipBase, col(ink));
        p.setColor(g, QPalette::ToolTipText, col(white));
        p.setColor(g, QPalette::Light, col(white));
        p.setColor(g, QPalette::Midlight, col(rowRule));
        p.setColor(g, QPalette::Mid, col(line));
        p.setColor(g, QPalette::Dark, col(line));
        p.setColor(g, QPalette::Shadow, col(shadow));
    }

    // Must come after the text styles are filled: the sheet copies the sizes of bodyMedium,
    // labelLarge and labelMedium into its rules as plain numbers.
    t.styleSheet = buildStyleSheet(t);
    return t;
}

const Theme& theme()
{
    // Built on the first call and kept until the process ends, so the reference may be held.
    // Initialisation of a local static happens once even if several threads arrive together.
    static const Theme instance = buildTheme();
    return instance;
}

TextStyle textStyle(TextRole role) { return theme().text(role); }

void applyTheme(QApplication* app)
{
    if (!app) return;
    const Theme& t = theme();
    // setStyle takes ownership of the new style.
    if (!dynamic_cast<ThemeStyle*>(QApplication::style())) QApplication::setStyle(new ThemeStyle);
    // Set after the style, because installing a style can bring in that style's own standard
    // colours.
    QApplication::setPalette(t.palette);
    QApplication::setFont(t.font);
    app->setStyleSheet(t.styleSheet);
}

namespace {

// Icons drawn already, by glyph, size and colour: lists and rows ask for the
// same few again and again.
QHash<QPair<quint64, QRgb>, QIcon>& drawnIcons()
{
    // A local static returned by reference, so icon() fills the same table that registerThemeFonts
    // empties. It has no lock and no limit: it belongs to the GUI thread, and an entry stays until
    // the table is cleared.
    static QHash<QPair<quint64, QRgb>, QIcon> icons;
    return icons;
}

}  // namespace

QStringList registerThemeFonts(const QString& assetsDir)
{
    static bool done = false;
    static QStringList families;
    if (done) return families;
    // Set before the work, so the registration runs once per process. Later calls return the first
    // list of families, even for another directory.
    done = true;
    // Plain copies registered earlier would compete with the tabular ones.
    QFontDatabase::removeAllApplicationFonts();
    // The system's own fonts are read lazily; read them now, so that a face
    // of the same family and style installed on the system is replaced by
    // the copy registered here and not the other way round.
    (void)QFontDatabase::families();
    // The callback turns the bytes of each font into the bytes to register: names beginning with
    // the text family's go through withTabularFigures, and the others, such as the icon font, are
    // passed on unchanged. The comparison is case-sensitive.
    families = core::registerFonts(assetsDir, [](const QString& name, QByteArray data) {
        return name.startsWith(kInter) ? withTabularFigures(data) : data;
    });
    drawnIcons().clear();  // drawn before the icon font was there
    return families;
}

TextStyle moneyStyle(qreal size, const QColor& color, int weight)
{
    TextStyle s;
    s.size = size;
    // The line height is a fixed 1.2 of the size, so an amount of 20 stands on a line of 24.
    s.lineHeight = size * 1.2;
    s.weight = weight;
    s.color = color;
    return s;
}

void applyTextStyle(QWidget* widget, const TextStyle& style)
{
    if (!widget) return;
    widget->setFont(style.font());
    QPalette p = widget->palette();
    // Labels, fields and buttons take their text from different roles, so all three are set and
    // the helper works for each of them. The disabled group is left out on purpose of the loop,
    // and a disabled widget keeps its faded colour.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Active, role, style.color);
        p.setColor(QPalette::Inactive, role, style.color);
    }
    widget->setPalette(p);
}

void setButtonKind(QAbstractButton* button, ButtonKind kind)
{
    if (!button) return;
    button->setProperty("kind", QString::fromLatin1(kButtonKinds[int(kind)]));
    // A segment shows its choice through the checked state, which exists only on a checkable
    // button. Switching to another kind later does not take this back.
    if (kind == ButtonKind::segment) button->setCheckable(true);
    // A new property value does not make Qt match the style sheet's selectors again; unpolishing
    // and polishing does, so this pair has to follow setProperty.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void makePasswordField(QLineEdit* field)
{
    if (!field) return;
    field->setEchoMode(QLineEdit::Password);
    // These hints ask input methods and on-screen keyboards not to show, store, predict or
    // capitalise what is typed. The echo mode alone governs only how the field displays it.
    field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    field->setProperty("kind", QStringLiteral("password"));
    field->style()->unpolish(field);
    field->style()->polish(field);
    // A line edit reads its password character when told its style changed;
    // a new dynamic property alone does not tell it.
    QEvent changed(QEvent::StyleChange);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    // It comes after the polish so that the field finds the new rule.
    QCoreApplication::sendEvent(field, &changed);
}

void makeCard(QWidget* widget)
{
    if (!widget) return;
    widget->setProperty("kind", QStringLiteral("card"));
    // Allows a widget class that does not paint style-sheet backgrounds by itself to have one
    // drawn.
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

// ---- Icons -----------------------------------------------------------------

QString iconFamily() { return kIcons; }

QFont iconFont(qreal pixelSize)
{
    QFont f(kIcons);
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    // Without this Qt would take a missing glyph from some other font and show an unrelated sign
    // in place of the icon.
    f.setStyleStrategy(QFont::NoFontMerging);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QString iconText(char32_t codepoint)
{
    // Code points above U+FFFF become a surrogate pair, so the string may hold two QChars and
    // still be one glyph.
    return QString::fromUcs4(&codepoint, 1);
}

bool hasIcon(char32_t codepoint)
{
    // When the icon font is not registered Qt quietly substitutes another, and the raw font is
    // still valid. Comparing the family name tells the two cases apart; the size plays no part in
    // the answer.
    const QRawFont raw = QRawFont::fromFont(iconFont(22));
    return raw.isValid() && raw.familyName() == kIcons && raw.supportsCharacter(uint(codepoint));
}

QPixmap iconPixmap(char32_t codepoint, int size, const QColor& color, qreal devicePixelRatio)
{
    const qreal dpr = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The pixmap has size times ratio real pixels, while the drawing below works in logical ones:
    // size 24 at ratio 2 is 48 by 48 pixels painted as 24 by 24. The ratio must be set before the
    // painter is opened on it.
    QPixmap pm(QSize(size, size) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap holds undefined content, so it is cleared first; the area around the glyph then
    // stays see-through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(iconFont(size));
    p.setPen(color);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, iconText(codepoint));
    return pm;
}

QIcon icon(char32_t codepoint, int size, const QColor& color)
{
    // The code point takes the upper 32 bits and the size the lower 32, so U+E001 at size 18 gives
    // 0x0000E00100000012 and no two pairs collide. The colour includes its alpha, so the same
    // glyph at another opacity is a separate entry.
    const QPair<quint64, QRgb> key{(quint64(codepoint) << 32) | quint32(size), color.rgba()};
    QHash<QPair<quint64, QRgb>, QIcon>& drawn = drawnIcons();
    if (const auto found = drawn.constFind(key); found != drawn.cend()) return *found;
    QIcon result;
    // Holding both densities in one icon lets Qt pick by screen, and the key needs no pixel ratio.
    for (qreal dpr : {1.0, 2.0}) {
        result.addPixmap(iconPixmap(codepoint, size, color, dpr), QIcon::Normal);
        // An explicit disabled pixmap gives the theme's disabled colour; without one Qt would
        // derive a greyed version of the normal image.
        result.addPixmap(iconPixmap(codepoint, size, col(kDisabled), dpr), QIcon::Disabled);
    }
    drawn.insert(key, result);
    return result;
}

// Shows the glyph as text in the icon font and not as a pixmap, so it does not use the icon cache.
// The parent, if given, owns the label; otherwise the caller does.
QLabel* iconLabel(char32_t codepoint, int size, const QColor& color, QWidget* parent)
{
    auto* label = new PlainLabel(iconText(codepoint), parent);
    label->setFont(iconFont(size));
    label->setAlignment(Qt::AlignCenter);
    // The fixed square keeps layouts steady whatever the width of the individual glyph.
    label->setFixedSize(size, size);
    pinTextColor(label, color);
    return label;
}

}  // namespace kit
