/*
 * Builds the frame around the auth screens' forms, together with small pieces those forms are made
 * of: labels, buttons, spinners and a guarded way to run a request. The constructor creates the
 * widgets of both layouts once; arrange() then picks wide or narrow from the frame's own width and
 * shows, hides or moves what differs, and place() sets the sizes and positions that the layouts
 * don't handle. Resizes of the frame go through arrange(), resizes of the body or the scroll
 * viewport straight to place(). A change of the session runs retranslate(), which ends in place()
 * because new texts change sizes.
 */
#include "account/auth_frame.h"

#include "core/api_exception.h"
#include "core/session.h"
#include "core/translations.h"
#include "kestrova_build_config.h"
#include "platform/platform_services.h"
#include "kit/layout.h"
#include "kit/style.h"
#include "kit/language_picker.h"
#include "kit/navigator.h"
#include "kit/settings_kit.h"
#include "kit/text.h"
#include "kit/theme.h"
#include "kit/toast.h"
#include "shell/app_drawer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace account {

namespace {

constexpr QRgb kBrandFill = 0xFF0B0F19;  // the brand panel: almost black
constexpr char32_t kArrowLeft = 0xE048;
constexpr int kWideCardPadding = 40;
constexpr int kNarrowCardPadding = 24;
constexpr int kLegalWidth = 560;



// Changes one role on a copy of the widget's palette, so the other roles stay as they were. A
// Window colour shows on a plain widget only if it also fills its background, which is why the
// frame and the brand panel turn on setAutoFillBackground.
void setColour(QWidget* w, QPalette::ColorRole role, QRgb colour)
{
    QPalette p = w->palette();
    p.setColor(role, kit::palette::color(colour));
    w->setPalette(p);
}

// The brand mark: a square in the primary blue with rounded corners holding
// the product name's first letter in lower case, in white.
class BrandMark final : public QWidget {
public:
    BrandMark(int size, QWidget* parent) : QWidget(parent), size_(size)
    {
        setObjectName(QStringLiteral("brandMark"));
        setFixedSize(size, size);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Corner and letter both follow the size: the 64 mark gets a radius of 16 and a letter of
        // int(35.84) = 35.
        path.addRoundedRect(QRectF(rect()), size_ * 0.25, size_ * 0.25);
        p.fillPath(path, kit::palette::color(kit::palette::accent));
        p.setPen(Qt::white);
        p.setFont(kit::textFont(int(size_ * 0.56), 800));
        kit::drawText(p, rect(), Qt::AlignCenter, QStringLiteral(KESTROVA_PRODUCT_NAME).left(1).toLower());
    }

private:
    int size_;
};

// The picture of the brand panel, scaled to fit and standing on the bottom
// centre; decoration only.
class CounterDrawing final : public QWidget {
public:
    explicit CounterDrawing(QWidget* parent) : QWidget(parent), image_(QStringLiteral(":/assets/images/auth_retail.png"))
    {
        setObjectName(QStringLiteral("counterDrawing"));
        setAccessibleName(QString());
        // Takes the height the slogan leaves, and may shrink to nothing in a low window;
        // paintEvent() then returns early.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(0, 0);
    }
    bool hasImage() const { return !image_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.isNull() || width() <= 0 || height() <= 0) return;
        // The picture keeps its proportions; spare width is split between the sides and spare
        // height goes on top. A 400 by 200 picture in a 300 by 300 widget becomes 300 by 150, at x
        // 0 and y 150.
        const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF target((width() - fitted.width()) / 2, height() - fitted.height(), fitted.width(), fitted.height());
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, image_);
    }

private:
    QImage image_;
};

// The click is left to the caller to connect; the name tells the arrow of the narrow bar from the
// one of the wide layout.
QToolButton* backButton(QWidget* parent, const QString& name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setIcon(kit::icon(kArrowLeft, 24, kit::palette::color(kit::palette::ink)));
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(44, 44);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

}  // namespace

// ---- AuthLabel, LegalNote, helpers ---------------------------------------------

AuthLabel::AuthLabel(const QString& text, QWidget* parent) : kit::PlainLabel(text, parent)
{
    setFont(kit::textFont(14, 600));
    setColour(this, QPalette::WindowText, kit::palette::ink);
    setWordWrap(true);
}

LegalNote::LegalNote(QWidget* parent) : kit::PlainLabel(parent)
{
    setObjectName(QStringLiteral("legalNote"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMaximumWidth(kLegalWidth);
    setFont(kit::textFont(14, 400));
    setColour(this, QPalette::WindowText, kit::palette::muted);
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The links hold bare page names, not addresses, so the label must not open them itself:
    // linkActivated hands the name to open(), which completes it.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, [](const QString& page) { LegalNote::open(page); });
    retranslate();
}

// Builds the whole paragraph anew in the current language. The label holds finished text and
// doesn't listen to the session, so AuthFrame::retranslate() calls this for its footer.
void LegalNote::retranslate()
{
    // Serves both links: arg() returns a filled copy and leaves the template as it is. The three
    // values go in with one call, so a percent sign in a translation isn't taken for another
    // placeholder.
    const QString link = QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration: underline;\">%3</a>");
    const QString accent = kit::palette::color(kit::palette::accent).name();
    // A conjunction of one Arabic letter ("و") is written joined to the
    // word after it, without a blank.
    const QString conjunction = core::tr(QStringLiteral("v3_and"));
    const bool joined = conjunction.size() == 1 && conjunction.at(0).script() == QChar::Script_Arabic;
    // The label reads this as HTML, so the translated texts are escaped; an ampersand or angle
    // bracket in one would otherwise count as markup.
    setText(core::tr(QStringLiteral("v3_legal_prefix")).toHtmlEscaped() + QLatin1Char(' ') +
            link.arg(QStringLiteral("terms"), accent, core::tr(QStringLiteral("v3_terms")).toHtmlEscaped()) + QLatin1Char(' ') +
            conjunction.toHtmlEscaped() + (joined ? QString() : QStringLiteral(" ")) +
            link.arg(QStringLiteral("privacy"), accent, core::tr(QStringLiteral("v3_privacy")).toHtmlEscaped()) +
            QLatin1Char('.'));
}

void LegalNote::open(const QString& page)
{
    // Joined as plain text with nothing put between, so the base has to end where a page name can
    // follow.
    platform::Platform::urls().launch(QUrl(QStringLiteral(KESTROVA_WEB_BASE) + page));
}

// Adding the two widgets to the group's layout makes the group their parent, whatever parent they
// had before, so they are destroyed with it.
QWidget* fieldGroup(QWidget* label, QWidget* field, QWidget* parent)
{
    auto* group = new QWidget(parent);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(label);
    layout->addWidget(field);
    return group;
}

QPushButton* authButton(AuthButton kind, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setCursor(Qt::PointingHandCursor);
    switch (kind) {
    case AuthButton::filled:
        kit::setButtonKind(b, kit::ButtonKind::filled);
        break;
    case AuthButton::outlinedPrimary:
        kit::setButtonKind(b, kit::ButtonKind::outlined);
        // The kind is that of any outlined button; this property is what tells the accented one
        // apart.
        b->setProperty("accentBorder", true);
        break;
    case AuthButton::text:
        kit::setButtonKind(b, kit::ButtonKind::text);
        break;
    }
    return b;
}

namespace {

// Keeps a spinner centred on its button (a layout on the button would fight
// the style sheet over the button's size).
class CentreOnParent final : public QObject {
public:
    // Belongs to the child, so it goes when the child goes and nobody has to keep a pointer to it.
    // The child must already have its parent here, and must keep it: the filter stays on the
    // parent of this moment.
    CentreOnParent(QWidget* child) : QObject(child), child_(child) { child->parentWidget()->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Show is watched too, for a button that got its size before the filter was there. A
        // spinner of 20 on a button of 200 by 44 lands at (90, 12).
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            const QWidget* parent = child_->parentWidget();
            child_->move((parent->width() - child_->width()) / 2, (parent->height() - child_->height()) / 2);
        }
        // The event is only observed; returning true would keep it from the button.
        return false;
    }

private:
    QWidget* child_;
};

}  // namespace

// The spinner needs the button as its parent before CentreOnParent is made, which reads that
// parent at once. Clicks pass through the spinner to the button, so a busy button has to be
// disabled by its owner.
kit::Spinner* attachSpinner(QPushButton* button, const QColor& colour, int size)
{
    auto* spinner = new kit::Spinner(colour, size, 2, button);
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    new CentreOnParent(spinner);
    spinner->hide();
    return spinner;
}

QString authErrorText(const core::ApiException& e)
{
    return e.status() == 0 ? core::tr(QStringLiteral("no_connection")) : e.message();
}

// Both functions are taken by value so that they live in the coroutine's own frame: a request
// written as a lambda coroutine reads its captures from the function object, which must outlast
// the co_await.
QCoro::Task<> runAuthRequest(QWidget* screen, std::function<void(bool busy)> setBusy, std::function<QCoro::Task<>()> request)
{
    // Turns null if the screen is destroyed while the request is under way; the raw pointer must
    // not be used after the co_await.
    QPointer<QWidget> self(screen);
    setBusy(true);
    try {
        co_await request();
    } catch (const core::ApiException& e) {
        if (self) kit::toast(self, authErrorText(e), true);
    } catch (...) {
        // Ends the attempt without a message.
    }
    // Reached after success and after either kind of failure, since both handlers swallow the
    // exception. It is skipped when the screen is gone, because setBusy may reach into it.
    if (self) setBusy(false);
}

// ---- AuthFrame -----------------------------------------------------------------

AuthFrame::AuthFrame(const QString& title, const std::optional<QString>& subtitle, const QList<QWidget*>& children,
                     bool showBack, int maxWidth, QWidget* footer, QWidget* parent)
    : QWidget(parent), showBack_(showBack), footer_(footer)
{
    setObjectName(QStringLiteral("authFrame"));
    setAutoFillBackground(true);
    setColour(this, QPalette::Window, kit::palette::page);

    // Brand panel.
    brand_ = new QWidget(this);
    brand_->setObjectName(QStringLiteral("brandPanel"));
    brand_->setAutoFillBackground(true);
    setColour(brand_, QPalette::Window, kBrandFill);
    auto* brandLayout = new QVBoxLayout(brand_);
    // No bottom margin: the picture stands on the panel's lower edge.
    brandLayout->setContentsMargins(48, 48, 48, 0);
    brandLayout->setSpacing(32);
    auto* markRow = new QHBoxLayout;
    markRow->setSpacing(16);
    markRow->addWidget(new BrandMark(64, brand_));
    auto* name = new kit::PlainLabel(QStringLiteral(KESTROVA_PRODUCT_NAME), brand_);
    name->setFont(kit::textFont(32, 800));
    setColour(name, QPalette::WindowText, kit::palette::white);
    markRow->addWidget(name);
    markRow->addStretch();
    brandLayout->addLayout(markRow);
    slogan_ = new kit::PlainLabel(brand_);
    slogan_->setObjectName(QStringLiteral("slogan"));
    slogan_->setWordWrap(true);
    slogan_->setFont(kit::textFont(44, 800));
    setColour(slogan_, QPalette::WindowText, kit::palette::white);
    brandLayout->addWidget(slogan_);
    brandLayout->addWidget(new CounterDrawing(brand_), 1);

    // Right side: the narrow top bar, then the scrolling card.
    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("authBody"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);

    topBar_ = new QWidget(right);
    topBar_->setObjectName(QStringLiteral("authTopBar"));
    auto* barLayout = new QHBoxLayout(topBar_);
    barLayout->setContentsMargins(8, 8, 16, 8);
    barBack_ = backButton(topBar_, QStringLiteral("barBack"));
    barLayout->addWidget(barBack_);
    barLayout->addStretch();
    picker_ = new kit::LanguagePicker(topBar_);
    barLayout->addWidget(picker_);
    rightLayout->addWidget(topBar_);

    scroll_ = new QScrollArea(right);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    kit::makeTransparent(scroll_);
    // Made without a parent; scroll_ takes ownership in setWidget() below.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("authContent"));
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout_ = contentLayout;
    contentLayout->setSpacing(20);
    // Together with the stretch at the end this centres card and footer vertically. When they are
    // taller than the viewport both stretches shrink to nothing and the area scrolls.
    contentLayout->addStretch(1);

    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("authCard"));
    kit::makeCard(card);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card_ = card;
    cardLayout_ = new QVBoxLayout(card_);
    cardLayout_->setSpacing(16);
    logo_ = new shell::AppLogo(64, card_);
    logo_->setObjectName(QStringLiteral("appLogo"));
    cardLayout_->addWidget(logo_, 0, Qt::AlignHCenter);
    title_ = new kit::PlainLabel(card_);
    title_->setObjectName(QStringLiteral("authTitle"));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    title_->setFont(kit::textFont(32, 800));
    setColour(title_, QPalette::WindowText, kit::palette::ink);
    cardLayout_->addWidget(title_);
    subtitle_ = new kit::PlainLabel(card_);
    subtitle_->setObjectName(QStringLiteral("authSubtitle"));
    subtitle_->setAlignment(Qt::AlignCenter);
    subtitle_->setWordWrap(true);
    subtitle_->setFont(kit::textFont(16, 400));
    setColour(subtitle_, QPalette::WindowText, kit::palette::muted);
    cardLayout_->addWidget(subtitle_);
    cardLayout_->addSpacing(8);
    // The card becomes the parent of the form's widgets and shows them in the order of the list.
    for (QWidget* child : children) cardLayout_->addWidget(child);
    // Centred between stretches, not by an alignment: an aligned item is
    // measured for the whole width, so a title that wraps at the card's own
    // width would be given the height of one line and cut.
    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->addStretch(1);
    cardRow->addWidget(card_);
    cardRow->addStretch(1);
    contentLayout->addLayout(cardRow);
    if (footer_) contentLayout->addWidget(footer_, 0, Qt::AlignHCenter);
    contentLayout->addStretch(1);
    scroll_->setWidget(content);
    rightLayout->addWidget(scroll_, 1);

    // In no layout on purpose: it floats over the scrolling card, and place() positions it.
    wideBack_ = backButton(right, QStringLiteral("wideBack"));
    body_ = right;
    maxWidth_ = maxWidth;
    right->installEventFilter(this);
    // The viewport can narrow while the body keeps its size, for example when the vertical scroll
    // bar appears, and the card's width is measured on the viewport.
    scroll_->viewport()->installEventFilter(this);
    // The card's fixed width holds the content wide until place() narrows it, so a shrinking frame
    // could otherwise bring up a horizontal bar.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(brand_);
    layout->addWidget(right, 1);

    connect(barBack_, &QToolButton::clicked, this, &AuthFrame::goBack);
    connect(wideBack_, &QToolButton::clicked, this, &AuthFrame::goBack);
    connect(&core::Session::instance(), &core::Session::changed, this, &AuthFrame::retranslate);

    // These need the labels, picker and body made above. arrange() comes last and does its full
    // work this first time, as arranged_ is still false.
    setTitle(title);
    setSubtitle(subtitle);
    retranslate();
    arrange();
}

void AuthFrame::setTitle(const QString& title) { title_->setText(title); }

// No value hides the label, so the card leaves no gap for it; an empty string with a value keeps
// the label visible and its line reserved.
void AuthFrame::setSubtitle(const std::optional<QString>& subtitle)
{
    subtitle_->setText(subtitle.value_or(QString()));
    subtitle_->setVisible(subtitle.has_value());
}

void AuthFrame::retranslate()
{
    slogan_->setText(core::tr(QStringLiteral("v3_auth_slogan")));
    picker_->refresh();
    // The cast gives null for no footer and for one of another class, whose text is then its
    // owner's business.
    if (auto* note = qobject_cast<LegalNote*>(footer_)) note->retranslate();
    // The new language can change the picker's width and the number of lines in the footer.
    place();
}

void AuthFrame::goBack()
{
    // Closes the route when there is one to close.
    kit::Navigator* nav = kit::Navigator::of(this);
    // The last condition keeps a frame that lies under another route from closing the one above
    // it.
    if (nav && nav->canPop() && kit::Navigator::routeOf(this) == nav->topRoute()) nav->pop();
}

bool AuthFrame::event(QEvent* event)
{
    // The width may differ from the last one seen once the frame is shown or moved to another
    // parent. Repeating the call is cheap: with the same layout, arrange() goes little further
    // than place().
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) arrange();
    return QWidget::event(event);
}

void AuthFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool AuthFrame::eventFilter(QObject* watched, QEvent* event)
{
    // Only sizes are corrected here; the choice of layout depends on the frame's width and is left
    // to arrange().
    if ((watched == body_ || watched == scroll_->viewport()) && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

// The card and the footer take the body's width up to their limits; on the
// wide layout the back arrow and the language picker sit in the corners.
void AuthFrame::place()
{
    // body_ is set after the scroll area, card, picker and back buttons exist, so a non-null value
    // means they can be used.
    if (!body_) return;
    // The 32 are the content's side margins of 16 each, as arrange() sets them. With a limit of
    // 440, a viewport of 500 gives a card of 440, one of 400 gives 368, and one of 20 gives 0
    // rather than a negative width.
    const int available = scroll_->viewport()->width() - 32;
    card_->setFixedWidth(std::max(0, std::min(maxWidth_, available)));
    if (footer_) {
        // A wrapped paragraph under an alignment gets no height for its
        // width from the layout: give it its own.
        const int w = std::max(0, std::min(kLegalWidth, available));
        footer_->setFixedWidth(w);
        if (footer_->hasHeightForWidth()) {
            // Without this reset a note that grew to 60 on a narrow frame would stay 60 after
            // widening to where 40 is enough.
            footer_->setMinimumHeight(0);  // the label's answer never goes below its minimum
            footer_->setFixedHeight(footer_->heightForWidth(w));
        }
    }
    // On the narrow layout the picker is in the bar's layout, which positions it.
    if (!wide_) return;
    wideBack_->move(16, 16);
    wideBack_->raise();
    // No layout sizes the picker here. In a body 800 wide, a picker of 120 then goes to x 664;
    // raise() keeps it above the scroll area, its sibling.
    picker_->adjustSize();
    picker_->move(body_->width() - picker_->width() - 16, 16);
    picker_->raise();
}

void AuthFrame::arrange()
{
    // Measured on the frame itself, not on the window: the reset opens in a
    // 640-wide column of a wide window, where the brand panel would leave
    // the card no room.
    const bool wide = kit::isPcWidth(width());
    // Done before the early return, so the panel follows each resize within the wide layout: 480
    // at a width of 1200, 600 at 1500.
    if (wide) brand_->setFixedWidth(int(width() * 0.4));
    // wide_ starts as false, so without arranged_ a frame that begins narrow would never get its
    // margins and visibility set.
    if (arranged_ && wide == wide_) {
        place();
        return;
    }
    arranged_ = true;
    // Stored before place() runs below, which reads it to decide on the corner controls.
    wide_ = wide;
    brand_->setVisible(wide);
    logo_->setVisible(!wide);
    const int pad = wide ? kWideCardPadding : kNarrowCardPadding;
    cardLayout_->setContentsMargins(pad, pad, pad, pad);
    // On the wide layout the pinned corner controls keep their own band.
    if (wide) contentLayout_->setContentsMargins(16, 76, 16, 40);
    else contentLayout_->setContentsMargins(16, 8, 16, 24);

    auto* barLayout = static_cast<QHBoxLayout*>(topBar_->layout());
    if (wide) {
        // Pinned to the corners of the body, over the scrolling card.
        topBar_->hide();
        // Out of the bar's layout, so that place() alone decides where the picker stands.
        barLayout->removeWidget(picker_);
        picker_->setParent(body_);
        // setParent() hides a widget, so it has to be shown again.
        picker_->show();
        wideBack_->setVisible(showBack_);
    } else {
        wideBack_->hide();
        // On a first narrow pass the picker is still in the bar from the constructor and must not
        // be added twice. Coming back from wide, it is appended after the stretch and so returns
        // to the right end.
        if (picker_->parentWidget() != topBar_) {
            picker_->setParent(topBar_);
            barLayout->addWidget(picker_);
        }
        // The back control brings a plain top bar with the back button and
        // no language picker; without it the picker stands alone at the top.
        barBack_->setVisible(showBack_);
        // Also brings the picker back after setParent() has hidden it.
        picker_->setVisible(!showBack_);
        topBar_->show();
    }
    place();
}

}  // namespace account
