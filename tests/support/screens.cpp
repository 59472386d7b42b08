/*
 * Takes pictures of test screens and checks that their texts are translated, fit their widgets and
 * keep their numbers readable. grabToPng settles a widget's layout, refuses raw translation keys,
 * runs fitProblems in three languages, puts the caller's language back and then saves the picture.
 * The fit checks compare widths worked out from fonts and styles with the widgets' real geometry.
 * Where a widget paints its own text, it is rendered into a paint device that records text runs
 * and draws nothing. The same recording feeds the checks on number order and on bold figures. They
 * all read live geometry, so the layout must have settled first.
 */
#include "screens.h"

#include "test_registry.h"

#include "core/translations.h"
#include "core/ui_language.h"
#include "kit/button.h"
#include "kit/chip.h"
#include "kit/language_picker.h"
#include "kit/pills.h"
#include "kit/retranslate.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/toolbar.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>

namespace testsupport {

// mkpath also succeeds when the folder is already there, so each call may run it and no setup step
// is needed.
QString screensDir()
{
    const QString dir = QStringLiteral(KESTROVA_TEST_OUTPUT_DIR "/screens");
    QDir().mkpath(dir);
    return dir;
}

// Collects the texts on show that are themselves keys of the translation table. Widgets are read
// by type, and the first type that matches decides which of their texts is looked at. A null root
// gives an empty list.
QStringList rawKeysShown(QWidget* root)
{
    QStringList found;
    if (!root) return found;
    const core::TranslationTable& table = core::translationTable();
    auto check = [&](const QString& text) {
        const QString t = text.trimmed();
        // A text counts only if translating it would change it: a table entry whose translation
        // equals its key is fine to see on screen. Anything with a space inside is taken for real
        // wording.
        if (!t.isEmpty() && !t.contains(QLatin1Char(' ')) && table.contains(t) && core::tr(t) != t) found << t;
    };
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren leaves out the widget it is called on, so the root is added by hand, here and
    // in the other walks below.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        // Visibility is asked relative to the root, so a page hidden inside the screen is skipped
        // even though its widgets still exist.
        if (w != root && !w->isVisibleTo(root)) continue;
        // Of a line edit only the placeholder is read further down, since its text is the content
        // of the field and not a label.
        if (auto* label = qobject_cast<QLabel*>(w)) check(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) check(button->text());
        else if (auto* edit = qobject_cast<QLineEdit*>(w)) check(edit->placeholderText());
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i) check(tabs->tabText(i));
    }
    return found;
}

namespace {

// Sub-pixel rounding of text widths is not a fault.
constexpr int kFitSlack = 1;
// A button's text keeps the style's padding from its edges, up to this much
// a side: a small box sized for short text (a count, a day) needs no more.
constexpr int kFitPadding = 8;

// The name comes from the meta object, so a class without its own Q_OBJECT appears under its
// nearest base that has one.
QString fitWidgetName(const QWidget* w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) name += QLatin1Char('#') + w->objectName();
    return name;
}

// "Class#name in Parent < Grandparent < ...", three parents at most.
QString fitWidgetPath(const QWidget* w, const QWidget* root)
{
    QString path = fitWidgetName(w);
    QStringList ups;
    // The climb ends once the root has been listed, so for a widget inside the screen the path
    // does not run on into whatever holds the screen.
    for (const QWidget* up = w->parentWidget(); up && ups.size() < 3; up = up->parentWidget()) {
        ups << fitWidgetName(up);
        if (up == root) break;
    }
    if (!ups.isEmpty()) path += QStringLiteral(" in ") + ups.join(QStringLiteral(" < "));
    return path;
}

// Line breaks and runs of spaces become single spaces, which keeps a report on one line. A text of
// 81 characters or more is cut to 79 and an ellipsis, 80 in all.
QString fitQuoted(const QString& text)
{
    QString t = text.simplified();
    if (t.size() > 80) t = t.left(79) + QChar(0x2026);
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// A scroll area keeps its content inside a viewport widget, and the viewport is the area's child.
// So the area is looked for two levels above the content, and the level between must be that very
// viewport, not a scroll bar or a corner widget.
bool fitInsideScrollViewport(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    if (!parent) return false;
    const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget());
    return area && area->viewport() == parent;
}

// The part of `w` (in its own coordinates) left uncut by its parents up to
// the root up to the first scroll area; `scrolled` is set when a scroll
// area's viewport hides all of it (scrolled out of view, not cut).
// Viewports do not cut: what they hide can be scrolled to.
QRect fitVisiblePart(const QWidget* w, const QWidget* root, bool* scrolled)
{
    *scrolled = false;
    QRect part = w->rect();
    QPoint offset(0, 0);  // w's origin in the coordinates of `up`
    const QWidget* child = w;
    // Each step adds the child's position, so the parent's rectangle can be moved back into w's
    // coordinates. With w at x 10 in its parent and that parent at x 5 in the next, the offset is
    // 15 and the outer rectangle starts at -15. When w is the root the loop does not run and its
    // whole rectangle is returned.
    for (const QWidget* up = w->parentWidget(); up && child != root; child = up, up = up->parentWidget()) {
        offset += child->pos();
        const QRect upRect = up->rect().translated(-offset);
        if (fitInsideScrollViewport(child)) {
            // What the viewport hides, or what lies beyond it, is scrolled to.
            if (!part.intersects(upRect)) {
                *scrolled = true;
                // Empty and flagged as scrolled: callers must read the flag to tell this from a
                // part that the parents cut away completely, which is empty without it.
                return {};
            }
            // Returned as it stands, not clipped to the viewport, and parents further up are not
            // looked at: the rest can be scrolled into view.
            return part;
        } else {
            // Each plain parent narrows the part further. It may end up empty, and the callers
            // then skip the widget.
            part &= upRect;
        }
        if (up == root) break;
    }
    return part;
}

// Whether a cut text shows its whole in the widget's tooltip.
bool fitToolTipShows(const QWidget* w, const QString& text)
{
    // The second comparison evens out white space, so a tooltip that breaks the text over several
    // lines still counts as showing it.
    const QString tip = w->toolTip();
    return !tip.isEmpty() && (tip.contains(text) || tip.simplified().contains(text.simplified()));
}

// One widget's text measured against its room. fitLabel and fitButton fill it in and
// FitCollector::check judges it. Only labels set textWidth; where it stays 0, check works with an
// estimate.
struct FitText {
    QString text;
    int needed = 0;         // width the text needs, padding included
    int given = 0;          // width it has
    int textWidth = 0;      // width of the text alone
    // Centred suits the buttons, which leave this alone; fitLabel replaces it with the label's own
    // alignment.
    Qt::Alignment align = Qt::AlignCenter;
    QRect room;             // where the text is laid out
    bool cutOnPurpose = false;  // shown cut by the widget itself
};

// Width of the widest line, since lines stacked on each other do not add up. It is rounded up, so
// 40.2 px needs 41.
int fitLinesWidth(const QFont& font, const QString& text)
{
    const QFontMetricsF fm(font);
    qreal widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = std::max(widest, fm.horizontalAdvance(line));
    return int(std::ceil(widest));
}

// Measures a label that lays its text out on fixed lines. Wrapping labels give nothing, because a
// long text makes them taller and does not run out at the side; blank ones have nothing to cut.
std::optional<FitText> fitLabel(const QLabel* label)
{
    if (label->wordWrap() || label->text().trimmed().isEmpty()) return std::nullopt;
    FitText fit;
    fit.text = label->text();
    const Qt::TextFormat format = label->textFormat();
    // Follows the label's own rule: with AutoText the text is rich only if it looks like markup.
    // Measuring markup as plain text would count its tags as width.
    const bool rich = format == Qt::RichText || format == Qt::MarkdownText
                   || (format == Qt::AutoText && Qt::mightBeRichText(fit.text));
    if (rich) {
        QTextDocument doc;
        doc.setDefaultFont(label->font());
        // A text document has a margin of its own by default, which would be added to both sides
        // of the measured width.
        doc.setDocumentMargin(0);
        if (format == Qt::MarkdownText) doc.setMarkdown(fit.text);
        else doc.setHtml(fit.text);
        fit.textWidth = int(std::ceil(doc.idealWidth()));
        // From here on the text is the readable one, so that reports and the tooltip comparison do
        // not deal in tags.
        fit.text = doc.toPlainText();
    } else {
        QString shown = fit.text;
        // With a buddy set, the ampersand marks the shortcut letter and is not drawn. Without one
        // it is an ordinary character and takes up width.
        if (label->buddy()) shown.remove(QLatin1Char('&'));
        fit.textWidth = fitLinesWidth(label->font(), shown);
    }
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    int indent = label->indent();
    // A negative indent means automatic: a label with a frame then sets its text in by half the
    // width of an x. Without a frame nothing is taken off.
    if (indent < 0 && label->frameWidth() > 0) indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0) {
        // The indent goes on the side where the text really starts. In a right-to-left layout a
        // left alignment turns into a right one, so the room shrinks from the right.
        const Qt::Alignment a = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        if (a & Qt::AlignLeft) room.setLeft(room.left() + indent);
        else if (a & Qt::AlignRight) room.setRight(room.right() - indent);
    }
    fit.room = room;
    // The alignment is stored unmirrored on purpose: alignedRect in check mirrors it by the layout
    // direction, and mirroring it twice would put the text back on the wrong side.
    fit.align = label->alignment();
    fit.needed = fit.textWidth;
    fit.given = room.width();
    return fit;
}

// A push button's text, icon and menu arrow with the style's padding around
// them (up to kFitPadding a side).
int fitPushButtonNeeds(const QPushButton* button)
{
    // The option is filled in by hand because the style bases its padding on it: flat, default and
    // menu buttons may each get a different size.
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.features = QStyleOptionButton::None;
    if (button->isFlat()) opt.features |= QStyleOptionButton::Flat;
    if (button->menu()) opt.features |= QStyleOptionButton::HasMenu;
    if (button->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    int w = 0;
    int h = 0;
    if (!button->icon().isNull()) {
        w = opt.iconSize.width() + 4;
        h = opt.iconSize.height();
    }
    // Measured with the shortcut mark left out, so "&Save" counts as "Save".
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    w += text.width();
    h = std::max(h, text.height());
    if (button->menu()) w += button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &opt, button);
    // The style gets the bare content size here and answers with the padded one on the next line.
    opt.rect.setSize(QSize(w, h));
    const int padded = button->style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(w, h), button).width();
    // Only the padding is capped, never the content. Content of 60 px that the style pads to 92
    // needs 60 + 16 = 76; padded to 70 it needs all 70.
    return w + std::min(padded - w, 2 * kFitPadding);
}

// Works out what a button's text needs, by kind. The kit classes are asked before the Qt ones so
// that their own figures win whatever they derive from. No result means the text is not measured
// here, but checkWidget still renders the button and looks for an ellipsis.
std::optional<FitText> fitButton(const QAbstractButton* button)
{
    if (button->text().trimmed().isEmpty()) return std::nullopt;
    FitText fit;
    fit.text = button->text();
    fit.given = button->width();
    fit.room = button->rect();
    if (auto* kitButton = qobject_cast<const kit::KitButton*>(button)) {
        fit.needed = kitButton->sizeHint().width();
        // The button itself tells whether it shortened its label. If it did not, the need is
        // capped at the width it has, so a hint of 120 px on a 100 px button with its whole label
        // showing is not reported.
        fit.cutOnPurpose = kitButton->shownText() != kitButton->text();
        // The kit button keeps its padding and cuts the label itself.
        if (!fit.cutOnPurpose) fit.needed = std::min(fit.needed, fit.given);
        return fit;
    }
    if (auto* chip = qobject_cast<const kit::KitChip*>(button)) {
        // Same cap on padding as for push buttons: a natural width of 90 with 50 of content has 40
        // of padding, of which 16 count, so the chip needs 66.
        const int padding = chip->naturalWidth() - chip->contentWidth();
        fit.needed = chip->contentWidth() + std::min(padding, 2 * kFitPadding);
        // A chip that is too narrow counts as cut on purpose, which check accepts as long as the
        // tooltip holds the whole text.
        fit.cutOnPurpose = fit.needed > fit.given + kFitSlack;
        return fit;
    }
    if (auto* push = qobject_cast<const QPushButton*>(button)) {
        fit.needed = fitPushButtonNeeds(push);
        return fit;
    }
    if (auto* tool = qobject_cast<const QToolButton*>(button)) {
        // An icon-only tool button may carry a text, but does not paint it.
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly) return std::nullopt;
        // The qualified call skips any override in a subclass, so the width is the one Qt works
        // out from the contents and not one a subclass chose to ask for. Check boxes and radio
        // buttons below do the same.
        fit.needed = tool->QToolButton::sizeHint().width();
        return fit;
    }
    if (auto* check = qobject_cast<const QCheckBox*>(button)) {
        fit.needed = check->QCheckBox::sizeHint().width();
        return fit;
    }
    if (auto* radio = qobject_cast<const QRadioButton*>(button)) {
        fit.needed = radio->QRadioButton::sizeHint().width();
        return fit;
    }
    // Other buttons paint their own text, or none (an icon when collapsed):
    // what they show is theirs to say.
    return std::nullopt;
}


// A paint device that keeps the texts painted on it and draws nothing: what
// a widget that paints its own text really shows.
class FitTextEngine : public QPaintEngine {
public:
    // Claiming every feature makes the painter hand its calls straight over and not break them
    // down first. It also leaves transforming to the engine, so positions arrive untransformed and
    // drawTextItem has to map them.
    FitTextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // Returning true is what lets the painter become active; with false no text would reach the
    // engine.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Nothing is copied from the state: the one part needed, the transform, is asked of the
    // painter when a text arrives.
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawRects(const QRect*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawLines(const QLine*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        // The given point is the start of the baseline, so the box is built up and down from it: a
        // baseline at 20 with ascent 12 and descent 4 gives a box from 8 to 24. The transform then
        // moves it to device coordinates.
        const QTransform transform = painter() ? painter()->transform() : QTransform();
        texts << item.text();
        baselines << transform.map(at).y();
        const QRectF box(at.x(), at.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        runs << PaintedRun{item.text(), item.font(), transform.mapRect(box)};
    }
    Type type() const override { return QPaintEngine::User; }
    // The three lists grow together, so one index means the same run in each. checkPainted relies
    // on this when it looks up the baseline of a text.
    QStringList texts;
    QList<qreal> baselines;
    QList<PaintedRun> runs;
};

// Poses as a surface of the widget's size at 96 dpi and owns the engine that records. A new device
// is made for each rendering, so runs of different widgets do not mix.
class FitTextDevice : public QPaintDevice {
public:
    explicit FitTextDevice(const QSize& size) : size_(size) {}
    QPaintEngine* paintEngine() const override { return &engine_; }
    QStringList texts() const { return engine_.texts; }
    QList<qreal> baselines() const { return engine_.baselines; }
    QList<PaintedRun> runs() const { return engine_.runs; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        // Millimetres at 96 dpi, in whole numbers: 25.4 / 96 is 254 / 960, so 960 px are 254 mm.
        case PdmWidthMM: return size_.width() * 254 / 960;
        case PdmHeightMM: return size_.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        // Has to agree with the plain ratio of 1 above: Qt reads this one divided by the same
        // scale, which gives 1 again.
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize size_;
    // paintEngine() is const but must hand out an engine that can be written to, hence mutable.
    mutable FitTextEngine engine_;
};

// The texts of the interface that end in an ellipsis of their own
// ("Loading…"), in every language.
const QStringList& fitOwnEllipses()
{
    // Collected once, on the first call, and kept for the rest of the run: reading and walking the
    // files for each painted text would be wasteful.
    static const QStringList own = [] {
        QStringList found;
        // A std::function, because the lambda calls itself to go down into arrays and objects at
        // any depth. Only values are looked at, not the keys of objects.
        std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& v) {
            if (v.isString()) {
                if (v.toString().contains(QChar(0x2026))) found << v.toString().trimmed();
            } else if (v.isArray()) {
                for (const QJsonValue& x : v.toArray()) walk(x);
            } else if (v.isObject()) {
                const QJsonObject o = v.toObject();
                for (auto it = o.begin(); it != o.end(); ++it) walk(it.value());
            }
        };
        for (const char* file : {"primary_1.json", "primary_2.json", "supplementary.json"}) {
            QFile f(QStringLiteral(":/kestrova/translations/") + QLatin1String(file));
            // A file that cannot be opened is left out and the others still count.
            if (!f.open(QIODevice::ReadOnly)) continue;
            const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
            walk(doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object()));
        }
        return found;
    }();
    return own;
}

// A painted text cut with an ellipsis by the code (not one of the
// interface's own texts ending in one).
bool fitCutWithEllipsis(const QString& painted)
{
    const QString text = painted.trimmed();
    if (!text.contains(QChar(0x2026))) return false;
    // Compared from both ends, because one text may be painted in several runs or after something
    // else. For an own text "Loading data…", the run "data…" matches as its end, and "3 Loading
    // data…" matches because it ends with the whole of it.
    for (const QString& own : fitOwnEllipses())
        if (text == own || text.endsWith(own) || own.endsWith(text)) return false;
    return true;
}

// Gathers the faults of one screen. Its check methods return nothing: they append lines to
// problems, and fitProblems decides which widgets and layouts they see. The root must not be null,
// since paths and visibility are worked out against it.
struct FitCollector {
    QWidget* root;
    QStringList problems;

    void tooWide(const QWidget* w, const QString& what, const QString& text, int needed, int given)
    {
        problems << QStringLiteral("%1%2 %3: needs %4 px, has %5 px")
                        .arg(fitWidgetPath(w, root), what, fitQuoted(text))
                        .arg(needed)
                        .arg(given);
    }

    void check(const QWidget* w, const FitText& fit)
    {
        // A widget that shortened its own text is judged by its tooltip alone. Its width is not
        // tested again, as it is too narrow by definition.
        if (fit.cutOnPurpose) {
            if (!fitToolTipShows(w, fit.text)) tooWide(w, QString(), fit.text, fit.needed, fit.given);
            return;
        }
        // With one pixel of slack, a need of 101 in 100 px passes and 102 is reported.
        if (fit.needed > fit.given + kFitSlack) {
            tooWide(w, QString(), fit.text, fit.needed, fit.given);
            return;
        }
        // Room enough in the widget: is the text cut by a parent it sticks out of?
        bool scrolled = false;
        // A widget wide enough for its text can still stick out of its parent, so the text is now
        // placed in its room and compared with the part left visible.
        const QRect visible = fitVisiblePart(w, root, &scrolled);
        if (scrolled || fit.room.isEmpty()) return;
        // Buttons have no text width of their own here, so their need, padding included, stands in
        // for it, limited to the room.
        const int textWidth = fit.textWidth > 0 ? fit.textWidth : std::min(fit.needed, fit.room.width());
        const QRect text = QStyle::alignedRect(w->layoutDirection(), fit.align | Qt::AlignVCenter,
                                               QSize(textWidth, fit.room.height()), fit.room);
        // Only a cut at the sides counts, so the visible part is given the text's own height
        // first. A text 100 px wide from x 10, with 80 px visible from x 0, shows 70: the report
        // says it needs 100 and has 70.
        const int shown = (text & QRect(visible.left(), text.top(), visible.width(), text.height())).width();
        if (shown + kFitSlack < text.width())
            tooWide(w, QStringLiteral(" (cut by its parent)"), fit.text, text.width(), shown);
    }

    // Works out for each tab the size the style would give its text and icon, and compares it with
    // the tab's real rectangle. Hidden and unnamed tabs are passed over.
    void checkTabs(const QTabBar* bar)
    {
        for (int i = 0; i < bar->count(); ++i) {
            if (!bar->isTabVisible(i) || bar->tabText(i).trimmed().isEmpty()) continue;
            const QRect tab = bar->tabRect(i);
            if (!tab.intersects(bar->rect())) continue;  // scrolled to the side
            QStyleOptionTab opt;
            opt.initFrom(bar);
            opt.shape = bar->shape();
            opt.text = bar->tabText(i);
            opt.icon = bar->tabIcon(i);
            opt.iconSize = bar->iconSize();
            opt.documentMode = bar->documentMode();
            const int hframe = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &opt, bar);
            const int vframe = bar->style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &opt, bar);
            const QSize text = bar->fontMetrics().size(Qt::TextShowMnemonic, opt.text);
            int w = text.width() + hframe;
            if (!opt.icon.isNull()) w += opt.iconSize.width() + 4;
            const QSize contents(w, text.height() + vframe);
            opt.rect = QRect(QPoint(0, 0), contents);
            const int needed = bar->style()->sizeFromContents(QStyle::CT_TabBarTab, &opt, contents, bar).width();
            // On a bar at the left or right side the text runs along the tab's height, so that is
            // the length it has to fit.
            const bool vertical = bar->shape() == QTabBar::RoundedWest || bar->shape() == QTabBar::RoundedEast
                               || bar->shape() == QTabBar::TriangularWest || bar->shape() == QTabBar::TriangularEast;
            const int given = vertical ? tab.height() : tab.width();
            if (needed > given + kFitSlack)
                tooWide(bar, QStringLiteral(" tab %1").arg(i), opt.text, needed, given);
        }
    }

    // What decides is whether a part shows its label unchanged. The width worked out from the font
    // only fills in the report and has no say in the result.
    void checkSegments(const kit::SegmentTabs* tabs)
    {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->shownLabel(i) != tabs->label(i))
                tooWide(tabs, QStringLiteral(" part %1").arg(i), tabs->label(i),
                        int(std::ceil(QFontMetricsF(kit::textFont(14, 600)).horizontalAdvance(tabs->label(i)))) + 8,
                        tabs->partRect(i).width());
    }

    // Sends a widget to the check for its type; the first match wins. Labels are only measured,
    // buttons are measured and also rendered, and a type not named here is rendered in the last
    // branch.
    void checkWidget(QWidget* w)
    {
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (auto fit = fitLabel(label)) check(w, *fit);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (auto fit = fitButton(button)) check(w, *fit);
            checkPainted(w);
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            checkTabs(bar);
        } else if (auto* line = qobject_cast<kit::TextLine*>(w)) {
            // Only lines set to elide are judged here. One shortened text is allowed if the
            // tooltip holds the whole, as it is for pills.
            if (line->overflow() == kit::TextLine::Overflow::Elide && !line->text().isEmpty()
                && line->shownText() != line->text() && !fitToolTipShows(w, line->text()))
                tooWide(w, QString(), line->text(), line->naturalWidth(), w->width());
        } else if (auto* pill = qobject_cast<kit::Pill*>(w)) {
            // A pill set to scale to fit is left out: its width hint is not what it has to meet.
            if (!pill->scaleToFit() && !pill->text().isEmpty() && pill->shownText() != pill->text()
                && !fitToolTipShows(w, pill->text()))
                tooWide(w, QString(), pill->text(), pill->sizeHint().width(), w->width());
        } else if (auto* segments = qobject_cast<kit::SegmentTabs*>(w)) {
            checkSegments(segments);
        } else {
            checkPainted(w);
        }
    }

    // A widget painting its own text (a self-drawn button, a list's rows, a
    // feature's text widget): does it show a text cut with an ellipsis?
    void checkPainted(QWidget* w)
    {
        // These two were already judged from their own figures in fitButton, with the tooltip
        // taken into account.
        if (qobject_cast<kit::KitButton*>(w) || qobject_cast<kit::KitChip*>(w)) return;
        FitTextDevice device(w->size());
        // The empty flags leave the children out, so a text is charged to the widget that paints
        // it. The children get their own turn in fitProblems.
        w->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
        const QStringList texts = device.texts();
        const QList<qreal> baselines = device.baselines();
        // Highest and lowest baseline tell whether the text has more than one line. On a single
        // line they are equal, and the exception for paragraphs below cannot apply.
        const qreal lastLine = baselines.isEmpty() ? 0 : *std::max_element(baselines.begin(), baselines.end());
        const qreal firstLine = baselines.isEmpty() ? 0 : *std::min_element(baselines.begin(), baselines.end());
        QString ownText;  // the whole text when the widget has one (a field's hint ending in "…")
        // The line break between the two keeps the end of one and the start of the other from
        // passing for a single text.
        if (auto* edit = qobject_cast<QLineEdit*>(w)) ownText = edit->text() + QLatin1Char('\n') + edit->placeholderText();
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) ownText = button->text();
        for (int i = 0; i < texts.size(); ++i) {
            const QString& painted = texts[i];
            if (!fitCutWithEllipsis(painted)) continue;
            const QString shown = painted.trimmed();
            // A button called "Open…" paints just that, so an ellipsis found in the widget's own
            // text is not a cut.
            if (!ownText.isEmpty() && ownText.contains(shown)) continue;
            // What is left before the ellipsis is looked for in the tooltip: for "Quarterly rep…"
            // a tooltip with "Quarterly rep" in it is enough.
            const QString kept = shown.left(shown.indexOf(QChar(0x2026))).trimmed();
            if (!kept.isEmpty() && w->toolTip().contains(kept)) continue;
            // A paragraph shortened to its first lines ends its last one so.
            if (w->hasHeightForWidth() && lastLine - firstLine > 1 && baselines[i] >= lastLine - 1) continue;
            problems << QStringLiteral("%1 shows %2 cut with an ellipsis in %3 px")
                            .arg(fitWidgetPath(w, root), fitQuoted(shown))
                            .arg(w->width());
        }
    }

    // Tab bars and segments count as showing text without a look at their labels; the other kinds
    // must have some.
    static bool showsText(const QWidget* w)
    {
        if (auto* label = qobject_cast<const QLabel*>(w)) return !label->text().trimmed().isEmpty();
        if (auto* button = qobject_cast<const QAbstractButton*>(w)) return !button->text().trimmed().isEmpty();
        if (auto* line = qobject_cast<const kit::TextLine*>(w)) return !line->text().isEmpty();
        if (auto* pill = qobject_cast<const kit::Pill*>(w)) return !pill->text().isEmpty();
        return qobject_cast<const QTabBar*>(w) || qobject_cast<const kit::SegmentTabs*>(w);
    }

    // Comparing the windows leaves out dialogs and popups: they are children of the screen in the
    // object tree, but have a surface of their own.
    bool shown(const QWidget* w) const
    {
        return (w == root || w->isVisibleTo(root)) && w->width() > 0 && w->height() > 0 && w->window() == root->window();
    }

    // The box a layout item takes (in the layout's widget), as its widgets
    // really sit (a widget wider than the layout's share sticks out), and
    // whether it shows any text.
    struct FitItem {
        QRect box;
        QString name;
        bool text = false;
    };

    // Turns a layout item into its box and a name for reports. Hidden widgets, spacers and layouts
    // with nothing on show give no result, so callers can skip them. Nested layouts are followed
    // down by recursion.
    std::optional<FitItem> itemOf(QLayoutItem* item, const QWidget* host) const
    {
        if (QWidget* w = item->widget()) {
            if (!shown(w)) return std::nullopt;
            // The host must be an ancestor of the widget, as mapTo requires. Using one host for a
            // whole row puts its boxes in the same coordinates.
            FitItem fit{QRect(w->mapTo(host, QPoint(0, 0)), w->size()), QString(), showsText(w)};
            if (!fit.text) {
                // A container without text of its own counts as text if anything visible inside it
                // shows some. The first one found lends its name to the report, but the box stays
                // the container's.
                const QList<QWidget*> inside = w->findChildren<QWidget*>();
                for (const QWidget* c : inside)
                    if (shown(c) && showsText(c)) {
                        fit.text = true;
                        fit.name = fitWidgetName(c) + QLatin1Char(' ') + fitQuoted(textOf(c));
                        break;
                    }
            } else {
                fit.name = fitWidgetName(w) + QLatin1Char(' ') + fitQuoted(textOf(w));
            }
            // A container is reported with the text found inside it in brackets, after its own
            // name; a widget with its own text goes by that alone.
            if (fit.name.isEmpty()) fit.name = fitWidgetName(w);
            else if (!showsText(w)) fit.name = fitWidgetName(w) + QStringLiteral(" (") + fit.name + QLatin1Char(')');
            return fit;
        }
        if (QLayout* sub = item->layout()) {
            // The parts of a nested layout merge into one box that also covers the gaps between
            // them. The name passes to the first part with text, since a clash is only reported
            // between items that have some.
            std::optional<FitItem> all;
            for (int i = 0; i < sub->count(); ++i) {
                auto part = itemOf(sub->itemAt(i), host);
                if (!part) continue;
                if (!all) all = part;
                else {
                    all->box |= part->box;
                    if (!all->text && part->text) all->name = part->name;
                    all->text = all->text || part->text;
                }
            }
            return all;
        }
        return std::nullopt;
    }

    // Names a widget in reports. A tab bar goes by its first tab, and a kind not listed here gives
    // an empty text.
    static QString textOf(const QWidget* w)
    {
        if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
        if (auto* line = qobject_cast<const kit::TextLine*>(w)) return line->text();
        if (auto* pill = qobject_cast<const kit::Pill*>(w)) return pill->text();
        if (auto* bar = qobject_cast<const QTabBar*>(w)) return bar->count() ? bar->tabText(0) : QString();
        return {};
    }

    // `stacked`: one covering another whole is a stack of pages, not a clash.
    void checkRow(const QList<FitItem>& items, const QWidget* host, bool stacked = false)
    {
        for (int a = 0; a < items.size(); ++a)
            for (int b = a + 1; b < items.size(); ++b) {
                // Items without text may overlap freely, as a picture or a backdrop often does on
                // purpose.
                if (!items[a].text || !items[b].text) continue;
                if (stacked && (items[a].box.contains(items[b].box) || items[b].box.contains(items[a].box))) continue;
                // The overlap has to pass the slack in both directions. Boxes that share one
                // column of pixels touch but do not clash; two columns over more than one row are
                // reported.
                const QRect both = items[a].box & items[b].box;
                if (both.width() > kFitSlack && both.height() > kFitSlack)
                    problems << QStringLiteral("%1 and %2 overlap by %3 px in %4")
                                    .arg(items[a].name, items[b].name)
                                    .arg(both.width())
                                    .arg(fitWidgetPath(host, root));
            }
    }

    // Widgets of one kind that their parent places itself (cards on a
    // calendar, tiles on a board) must not cover one another's text.
    void checkPlacedByHand(QWidget* host)
    {
        bool scrolled = false;
        if (fitVisiblePart(host, root, &scrolled).isEmpty()) return;
        // Grouped by class name, so only widgets of the same class are compared. A marker of
        // another class lying on a card is not a clash.
        QHash<QByteArray, QList<FitItem>> byKind;
        for (QObject* o : host->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w || w->isWindow() || !shown(w)) continue;
            // Widgets the host's layout places are left to checkLayout.
            if (host->layout() && host->layout()->indexOf(w) >= 0) continue;
            // A layout item made just for this call lets itemOf measure a widget that is in no
            // layout. The item does not own the widget, so nothing happens to it when the item
            // goes.
            QWidgetItem item(w);
            if (auto fit = itemOf(&item, host); fit && fit->text)
                byKind[QByteArray(w->metaObject()->className())] << *fit;
        }
        for (const QList<FitItem>& items : std::as_const(byKind))
            if (items.size() > 1) checkRow(items, host, true);
    }

    // Looks for texts that run into each other along a row. Only boxes that run sideways and the
    // rows of a grid are compared; a vertical box is left out, as its items follow one another
    // downwards.
    void checkLayout(QLayout* layout)
    {
        // For a nested layout this is the widget of the outermost one, so the boxes share its
        // coordinates at any depth.
        QWidget* host = layout->parentWidget();
        if (!host || !shown(host)) return;
        bool scrolled = false;
        if (fitVisiblePart(host, root, &scrolled).isEmpty()) return;
        if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
            if (box->direction() != QBoxLayout::LeftToRight && box->direction() != QBoxLayout::RightToLeft) return;
            QList<FitItem> items;
            for (int i = 0; i < box->count(); ++i)
                if (auto item = itemOf(box->itemAt(i), host)) items << *item;
            checkRow(items, host);
        } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            for (int r = 0; r < grid->rowCount(); ++r) {
                QList<FitItem> items;
                for (int c = 0; c < grid->columnCount(); ++c) {
                    QLayoutItem* item = grid->itemAtPosition(r, c);
                    if (!item) continue;
                    int row = 0, col = 0, rowSpan = 0, colSpan = 0;
                    // itemAtPosition gives a spanning item for each cell it covers. One at column
                    // 0 spanning two columns turns up again at column 1, where it would clash with
                    // itself.
                    grid->getItemPosition(grid->indexOf(item), &row, &col, &rowSpan, &colSpan);
                    if (row != r || col != c) continue;  // a spanning item counts once, in its first cell
                    if (auto fit = itemOf(item, host)) items << *fit;
                }
                checkRow(items, host);
            }
        }
    }
};

}  // namespace

// Runs three passes over the screen: each visible widget alone, then each layout's rows, then
// widgets placed without a layout. The result is empty for a null root and for a screen without
// faults.
QStringList fitProblems(QWidget* root)
{
    if (!root) return {};
    FitCollector collector{root, {}};
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (!collector.shown(w)) continue;
        bool scrolled = false;
        const QRect visible = fitVisiblePart(w, root, &scrolled);
        // Nothing of this widget can be seen where it stands, so its text cannot look cut either.
        if (scrolled || visible.isEmpty()) continue;
        collector.checkWidget(w);
    }
    // Nested layouts are in this list as well and are also merged into their outer layout's items,
    // so the same clash may come up more than once.
    QList<QLayout*> layouts = root->findChildren<QLayout*>();
    for (QLayout* layout : layouts) collector.checkLayout(layout);
    for (QWidget* w : widgets)
        if (collector.shown(w)) collector.checkPlacedByHand(w);
    // Removes such repeats, so each fault is reported once.
    collector.problems.removeDuplicates();
    return collector.problems;
}

// Gives the texts a widget paints itself, with font and box, in the order they were painted.
// Children are not rendered, so their texts are missing here. Without a widget or without a size
// the list is empty.
QList<PaintedRun> paintedRuns(QWidget* widget)
{
    if (!widget || widget->width() <= 0 || widget->height() <= 0) return {};
    FitTextDevice device(widget->size());
    {
        // Painted in the widget's direction, as on the screen: a painter of
        // a device of ours would lay the texts out in the direction of
        // their first letter.
        QPainter painter(&device);
        painter.setLayoutDirection(widget->layoutDirection());
        widget->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
    }
    // The block above has closed the painter, so the recording is complete when it is read.
    return device.runs();
}

namespace {

// A text as it reads from left to right: without the marks that steer its
// direction, and without spaces (a run may start or end with one, or leave
// it to the next).
QString figureGlyphs(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // The codes are Unicode's direction marks, embeddings and overrides, and isolates. None of
        // them shows on screen, yet they would make two equal-looking figures differ.
        if (c.isSpace() || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            continue;
        out += c;
    }
    return out;
}

// True for letters of right-to-left scripts such as Hebrew and Arabic. Arabic digits have a
// direction class of their own and do not count.
bool hasRightToLeftLetters(const QString& text)
{
    for (const QChar c : text) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirR || d == QChar::DirAL) return true;
    }
    return false;
}

}  // namespace

// Puts painted runs back together into lines as the eye meets them, left to right and top to
// bottom, whatever order the widget painted them in.
QStringList paintedLines(QWidget* widget)
{
    QList<PaintedRun> runs = paintedRuns(widget);
    // Bottoms are rounded before they are compared, so 19.8 and 20.1 fall on the same line, and
    // the sort gets a consistent order, which a test for "close enough" would not give it.
    std::sort(runs.begin(), runs.end(), [](const PaintedRun& a, const PaintedRun& b) {
        const qreal ya = std::round(a.box.bottom()), yb = std::round(b.box.bottom());
        return ya != yb ? ya < yb : a.box.left() < b.box.left();
    });
    QStringList lines;
    qreal baseline = -1e9, right = 0;
    for (const PaintedRun& run : std::as_const(runs)) {
        QString text;
        for (const QChar c : run.text) {
            const char16_t u = c.unicode();
            // Direction marks go and any kind of space becomes a plain one, just as numbersIn
            // does, so that the two can be compared.
            if (u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069)) continue;
            text += c.isSpace() ? QChar(u' ') : c;
        }
        const qreal bottom = std::round(run.box.bottom());
        // A gap over 2 px gets a bar between the runs: one ending at 40 is joined to the next at
        // 41, but not to one at 50. The bar also keeps digits painted apart from being read as one
        // number.
        if (lines.isEmpty() || bottom != baseline) lines << text;
        else lines.last() += (run.box.left() > right + 2 ? QStringLiteral(" | ") : QString()) + text;
        baseline = bottom;
        right = run.box.right();
    }
    return lines;
}

// Finds the numbers of a text in reading order, with their sign, separators and percent sign, as
// they should appear when painted.
QStringList numbersIn(const QString& text)
{
    // A sign belongs to the number only if no letter or digit stands before it: "-5" stays whole,
    // while "10-20" gives 10 and 20. A single space, point or comma between digits joins them, so
    // "1 200,50" is one number.
    static const QRegularExpression number(
        QStringLiteral("((?<![\\p{L}\\p{N}])[+\\-\\x{2212}])?\\d+(?:[ \\x{00A0}\\x{202F}.,]\\d+)*%?(\\x{2026})?"));
    QStringList out;
    for (auto it = number.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // A number followed by an ellipsis was cut, so its remaining digits say nothing about the
        // order.
        if (m.capturedLength(2) > 0) continue;
        QString found = m.captured(0);
        for (QChar& c : found)
            if (c.isSpace()) c = QChar(u' ');
        out << found;
    }
    return out;
}

// Returns the numbers of the text that no painted line contains whole. If "-5" is painted as "5-",
// it is returned.
QStringList numbersOutOfOrder(const QStringList& lines, const QString& text)
{
    QStringList out;
    for (const QString& number : numbersIn(text))
        if (std::none_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(number); })) out << number;
    return out;
}

// Checks the order of numbers in labels, buttons and text lines across a screen. The count, if
// asked for, is the number of figures compared, so a caller can tell a clean result from one where
// there was nothing to compare.
QStringList numbersOutOfOrderOn(QWidget* root, int* numbers)
{
    QStringList problems;
    int count = 0;
    QList<QWidget*> widgets = root ? root->findChildren<QWidget*>() : QList<QWidget*>();
    if (root) widgets.prepend(root);
    for (QWidget* w : std::as_const(widgets)) {
        if ((w != root && !w->isVisibleTo(root)) || w->width() <= 0 || w->height() <= 0) continue;
        QString told;
        if (auto* label = qobject_cast<QLabel*>(w)) told = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w)) told = button->text();
        else if (auto* line = qobject_cast<kit::TextLine*>(w)) told = line->shownText();
        const QStringList found = numbersIn(told);
        // Only widgets that tell a number are rendered, which spares the rest of the screen.
        if (found.isEmpty()) continue;
        count += int(found.size());
        const QStringList lines = paintedLines(w);
        for (const QString& number : numbersOutOfOrder(lines, told))
            problems << QStringLiteral("%1 \"%2\" paints %3 as: %4").arg(fitWidgetPath(w, root), told, number, lines.join(QStringLiteral(" / ")));
    }
    if (numbers) *numbers = count;
    return problems;
}

// Checks figures: widgets that paint bold text with a digit in it. Each must be painted without an
// ellipsis, inside its visible room and in full. With a null root it returns at once and leaves
// the count unset.
QStringList figureProblems(QWidget* root, const FigureText& figureText, int* figures)
{
    QStringList problems;
    int count = 0;
    if (!root) return problems;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if ((w != root && !w->isVisibleTo(root)) || w->width() <= 0 || w->height() <= 0) continue;
        // The callback may be left out. When given, it decides what is looked at: no value skips
        // the widget, an empty text means its wording is not known.
        const std::optional<QString> told = figureText ? figureText(w) : std::optional<QString>(QString());
        if (!told) continue;
        bool scrolled = false;
        const QRect visible = fitVisiblePart(w, root, &scrolled);
        if (scrolled || visible.isEmpty()) continue;
        QList<PaintedRun> runs;
        bool digit = false;
        for (const PaintedRun& run : paintedRuns(w)) {
            // Lighter runs, such as a unit or a caption beside the figure, are not part of it.
            if (run.font.weight() < QFont::Bold || run.text.isEmpty()) continue;
            runs << run;
            digit = digit || std::any_of(run.text.begin(), run.text.end(), [](QChar c) { return c.isDigit(); });
        }
        if (!digit) continue;
        ++count;
        // Sorted by the left edge alone: the bold runs of a widget are read as one line.
        std::sort(runs.begin(), runs.end(), [](const PaintedRun& a, const PaintedRun& b) { return a.box.left() < b.box.left(); });
        QRectF painted;
        QString shown;
        for (const PaintedRun& run : std::as_const(runs)) {
            painted |= run.box;
            shown += run.text;
        }
        const QString name = fitWidgetPath(w, root) + QLatin1Char(' ') + fitQuoted(shown);
        if (shown.contains(QChar(0x2026))) problems << name + QStringLiteral(" is cut with an ellipsis");
        // The right edge is left plus width because QRect::right() lies one pixel short of it: 99
        // for 100 px from 0.
        if (painted.left() < visible.left() - kFitSlack || painted.right() > visible.left() + visible.width() + kFitSlack)
            problems << name
                            + QStringLiteral(" is painted from %1 to %2 px, its room is %3 to %4 px")
                                  .arg(painted.left(), 0, 'f', 1)
                                  .arg(painted.right(), 0, 'f', 1)
                                  .arg(visible.left())
                                  .arg(visible.left() + visible.width());
        // The text to compare with is the callback's. If that is empty a text line supplies its
        // own, and for other widgets the comparison below is left out.
        QString own = *told;
        if (auto* line = qobject_cast<const kit::TextLine*>(w)) {
            if (own.isEmpty()) own = line->text();
            // A figure that asks for room to show at a least size got it.
            if (line->width() + kFitSlack < line->minimumSizeHint().width())
                problems << name + QStringLiteral(" has %1 px, it asks for %2 px at least").arg(line->width()).arg(line->minimumSizeHint().width());
        }
        // Runs were joined from left to right, which is not the reading order of right-to-left
        // letters, so such texts are not compared.
        if (!own.isEmpty() && !hasRightToLeftLetters(own) && figureGlyphs(shown) != figureGlyphs(own))
            problems << name + QStringLiteral(" is painted, not the whole ") + fitQuoted(own);
    }
    if (figures) *figures = count;
    return problems;
}

namespace {

// Lets a screen follow what changed: texts set, layouts redone all the way
// up (each level posts its request to the next), widgets let go.
void settleScreen()
{
    // Several rounds, since one round may post layout work for the next level up. Deferred deletes
    // are sent by hand because processEvents does not deliver them outside an event loop. Widgets
    // may therefore be gone when this returns.
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Language and direction are both set before the change is announced, so whoever rebuilds its
// texts on the announcement finds the two in agreement.
void showInLanguage(const QString& lang, Qt::LayoutDirection direction)
{
    core::setUiLanguage(lang);
    QGuiApplication::setLayoutDirection(direction);
    kit::announceLanguageChange();
    settleScreen();
}

// Every fault goes to a log of the running test program and class as well,
// one tab-separated line each: test function, screen, language, size, fault.
void logFitProblems(const QString& name, const QString& lang, QWidget* widget, const QStringList& problems)
{
    const QString dir = QStringLiteral(KESTROVA_TEST_OUTPUT_DIR "/fit");
    QDir().mkpath(dir);
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
    // No class may be running, in which case the file name and the lines say "test".
    const char* running = runningTestClass();
    const QString testClass = running ? QString::fromUtf8(running) : QStringLiteral("test");
    QFile log(QDir(dir).filePath(program + QLatin1Char('-') + testClass + QStringLiteral(".log")));
    // Opened for appending, so the screens of one class add to the same file. If it cannot be
    // opened the log is skipped; the faults still reach the caller.
    if (!log.open(QIODevice::Append | QIODevice::Text)) return;
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    // In a data-driven test the row follows the function after a colon, since several rows may
    // grab the same screen.
    if (const char* row = QTest::currentDataTag()) function += QLatin1Char(':') + QString::fromLatin1(row);
    const QString size = QStringLiteral("%1x%2").arg(widget->width()).arg(widget->height());
    for (const QString& p : problems)
        log.write(QStringList{testClass + QStringLiteral("::") + function, name, lang, size, p}
                      .join(QLatin1Char('\t'))
                      .toUtf8()
                  + '\n');
}

}  // namespace

// Returns the path of the picture, or an empty text if there was no widget, nothing to show, a raw
// key, a screen that went away or a failed save. Texts that do not fit fail the test but do not
// keep the picture from being saved.
QString grabToPng(QWidget* widget, const QString& name, int width, int height)
{
    if (!widget) return {};
    // Both sizes must be above zero to take effect; otherwise the widget keeps the size it has.
    if (width > 0 && height > 0) widget->resize(width, height);
    if (!widget->isVisible()) widget->show();
    settleScreen();
    // What is grabbed is also checked: a screen on show with a size, and no
    // translation key standing where its text should be.
    const QStringList raw = rawKeysShown(widget);
    if (!raw.isEmpty()) {
        const QByteArray what = "raw translation keys on " + name.toUtf8() + ": " + raw.join(", ").toUtf8();
        // qFail is called directly because the QFAIL macro returns without a value, which a
        // function returning a text cannot do.
        QTest::qFail(what.constData(), __FILE__, __LINE__);
        return {};
    }
    if (!widget->isVisible() || widget->width() <= 0 || widget->height() <= 0) {
        const QByteArray what = "nothing to grab for " + name.toUtf8();
        QTest::qFail(what.constData(), __FILE__, __LINE__);
        return {};
    }

    // Its texts fit, in the languages with the longest ones and in both
    // reading directions.
    QPointer<QWidget> screen(widget);
    // Noted before the first switch, so that the state found here can be put back after the loop.
    const QString ownLang = core::uiLanguage();
    const Qt::LayoutDirection ownDirection = QGuiApplication::layoutDirection();
    QStringList faults;
    for (const QString lang : {QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("ar")}) {
        // A language already in use is not announced again. A run that starts in English is first
        // checked just as the test left the screen.
        if (lang != core::uiLanguage()) showInLanguage(lang, kit::layoutDirectionFor(lang));
        // Changing the language may make the program replace the screen. The guarded pointer then
        // reads null, and the plain one must not be used any more.
        if (!screen) break;
        QStringList problems = fitProblems(widget);
        // Longer words can push a screen past the width it was resized to. It is put first because
        // the faults after it were measured at that greater width.
        if (width > 0 && widget->width() > width + kFitSlack)
            problems.prepend(QStringLiteral("the screen is %1 px wide, asked for %2").arg(widget->width()).arg(width));
        logFitProblems(name, lang, widget, problems);
        for (const QString& p : problems) faults << QStringLiteral("[%1] %2").arg(lang, p);
    }
    // Put back before the picture is taken, so it shows the caller's language, and done even if
    // the screen is gone, so that later tests start from the same state.
    if (core::uiLanguage() != ownLang || QGuiApplication::layoutDirection() != ownDirection)
        showInLanguage(ownLang, ownDirection);
    if (!screen) {
        const QByteArray what = "the screen went away while changing language: " + name.toUtf8();
        QTest::qFail(what.constData(), __FILE__, __LINE__);
        return {};
    }

    const QPixmap pixmap = widget->grab();
    const QString path = QDir(screensDir()).filePath(name + QStringLiteral(".png"));
    const bool saved = pixmap.save(path, "PNG");
    if (!faults.isEmpty()) {
        const QByteArray what = "text does not fit on " + name.toUtf8() + ":\n  " + faults.join("\n  ").toUtf8();
        // The test goes on, so that its later screens are checked too. With
        // KESTROVA_FIT_LIST set the faults are only logged: a run then lists
        // every fault of every screen, not just up to a test's first.
        if (qEnvironmentVariableIsEmpty("KESTROVA_FIT_LIST")) QTest::qFail(what.constData(), __FILE__, __LINE__);
    }
    return saved ? path : QString();
}

}  // namespace testsupport
