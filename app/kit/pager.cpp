/*
 * Draws the footer of a paged list and works out which page numbers it offers. Page and page count
 * are the only position the footer keeps; everything shown is derived from them by rebuild, which
 * the constructor, setPage, setLabel, resizing and showing all end in. It fills five fixed button
 * slots from pagerWindow, then fitPageButtons takes out those that do not fit. A click changes
 * nothing here: it hands the wanted page to onPage_, and the footer moves only when setPage is
 * called.
 */
#include "kit/pager.h"

#include "kit/button.h"
#include "kit/chip.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/palette.h"

#include <QHBoxLayout>

#include <cstdlib>

namespace kit {

int pageCountOf(qint64 entries, int size)
{
    if (size <= 0) return 1;
    // Rounds up in 64 bits: 101 entries by 50 give 150 / 50 = 3 pages. A negative count is taken
    // as 0, and the clamp below lifts the resulting 0 pages to 1.
    const qint64 pages = (std::max<qint64>(entries, 0) + size - 1) / size;
    return int(std::clamp<qint64>(pages, 1, kMaxListPages));
}

int boundPage(int page, int pages) { return std::clamp(page, 0, std::max(pages, 1) - 1); }

PagerWindow pagerWindow(int page, int pages)
{
    const int total = std::max(pages, 1);
    // Keeps the current page in the middle unless an end is near. Of 10 pages, page 5 gives 3 to
    // 7, page 0 gives 0 to 4 and page 9 gives 5 to 9; with 3 pages the window is all of them.
    const int first = std::clamp(page - 2, 0, std::max(total - 5, 0));
    return {first, std::min(first + 5, total)};
}

namespace {

constexpr int kBox = 34;

KitChip::Style pageStyle()
{
    KitChip::Style s;
    const QFont label = kit::textFont(14, 600);
    s.selected = {palette::color(palette::accent), palette::color(palette::accent), Qt::white, Qt::white, label};
    s.plain = {Qt::white, palette::color(palette::line), palette::color(palette::ink), palette::color(palette::ink),
               label};
    s.countFont = label;
    s.radius = 8;
    s.fixedSize = QSize(kBox, kBox);
    s.disabledLabel = palette::color(palette::line);
    s.iconSize = 16;
    return s;
}

}  // namespace

PagerFooter::PagerFooter(const QString& label, int page, int pages, std::function<void(int)> onPage, QWidget* parent)
    : QWidget(parent), page_(page), pages_(pages), onPage_(std::move(onPage)),
      label_(new TextLine(label, kit::textFont(14), palette::color(palette::muted))), controls_(new QWidget)
{
    setFixedHeight(52);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);
    row->addWidget(label_, 1);
    row->addWidget(controls_);

    auto* buttons = new QHBoxLayout(controls_);
    // 8 before every control; hidden page buttons take no room.
    buttons->setContentsMargins(8, 0, 0, 0);
    buttons->setSpacing(8);
    const KitChip::Style style = pageStyle();
    const auto add = [&](KitChip* chip) { buttons->addWidget(chip); };
    // The arrows keep their direction in right-to-left layouts.
    prev_ = new KitChip(style, icons::chevronLeft);
    add(prev_);
    connect(prev_, &QAbstractButton::clicked, this, [this] {
        if (onPage_) {
            // The handler is copied before the call, so its captures outlive the footer if the
            // handler destroys it. Nothing of the footer may be touched after the call.
            auto run = onPage_;
            run(page_ - 1);
        }
    });
    for (int i = 0; i < 5; ++i) {
        auto* chip = new KitChip(style, QString());
        add(chip);
        slots_ << chip;
        // -1 marks a slot without a page; clicks, fitting and pageButtons pass over it.
        slotPages_ << -1;
        // The slot's page is looked up at the click, so this one connection serves whichever
        // window rebuild puts in the slots.
        connect(chip, &QAbstractButton::clicked, this, [this, i] {
            if (onPage_ && slotPages_[i] >= 0) {
                auto run = onPage_;
                run(slotPages_[i]);
            }
        });
    }
    next_ = new KitChip(style, icons::chevronRight);
    add(next_);
    connect(next_, &QAbstractButton::clicked, this, [this] {
        if (onPage_) {
            auto run = onPage_;
            run(page_ + 1);
        }
    });
    rebuild(false);
}

void PagerFooter::setPage(int page, int pages)
{
    page_ = page;
    pages_ = pages;
    rebuild(true);
}

void PagerFooter::setLabel(const QString& label)
{
    label_->setText(label);
    // The label's width decides how many numbers fit, so the full window is restored and fitted
    // again.
    rebuild(false);
}

void PagerFooter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    rebuild(false);
}

void PagerFooter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    rebuild(false);
}

void PagerFooter::fitPageButtons()
{
    // Under a narrow width the page numbers farthest from the current page
    // give way, so that the label keeps its whole text.
    if (!isVisible() || controls_->isHidden()) return;
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right() - label_->naturalWidth();
    const auto controlsWidth = [this] {
        // Each 8 is the gap before a control, the first being the layout's left margin. These
        // numbers must match the margin and spacing set in the constructor.
        int w = 8 + prev_->sizeHint().width() + 8 + next_->sizeHint().width();
        for (int i = 0; i < slots_.size(); ++i)
            if (slotPages_[i] >= 0) w += 8 + slots_[i]->sizeHint().width();
        return w;
    };
    // Each pass hides one number, so the loop ends when the rest fits or only the current page is
    // left. On a tie the lower page goes first: around page 5, the order is 3, 7, 4, 6.
    while (controlsWidth() > room) {
        int farthest = -1;
        for (int i = 0; i < slots_.size(); ++i) {
            if (slotPages_[i] < 0 || slotPages_[i] == page_) continue;
            if (farthest < 0 || std::abs(slotPages_[i] - page_) > std::abs(slotPages_[farthest] - page_)) farthest = i;
        }
        if (farthest < 0) break;
        slotPages_[farthest] = -1;
        slots_[farthest]->hide();
    }
}

QList<KitChip*> PagerFooter::pageButtons() const
{
    QList<KitChip*> shown;
    for (int i = 0; i < slots_.size(); ++i)
        if (slotPages_[i] >= 0) shown << slots_[i];
    return shown;
}

// Asks for the controls' own hidden flag, so the answer holds even while the footer itself is not
// on screen.
bool PagerFooter::controlsShown() const { return !controls_->isHidden(); }

void PagerFooter::rebuild(bool animate)
{
    const int total = std::max(pages_, 1);
    // Shown controls are shown once, after their page numbers: a child shown
    // under a shown parent lays out every window level above it at once.
    if (total == 1) controls_->hide();
    const PagerWindow window = pagerWindow(page_, total);
    for (int i = 0; i < slots_.size(); ++i) {
        const int page = window.first + i;
        const bool shown = page < window.last;
        slotPages_[i] = shown ? page : -1;
        slots_[i]->setVisible(shown);
        if (!shown) continue;
        slots_[i]->setLabel(QString::number(page + 1));
        slots_[i]->setSelected(page == page_, animate);
    }
    // Without onPage every control is shown but does nothing; a disabled arrow
    // is line-coloured.
    prev_->setEnabled(page_ >= 1);
    next_->setEnabled(page_ < total - 1);
    const Qt::CursorShape cursor = onPage_ ? Qt::PointingHandCursor : Qt::ArrowCursor;
    for (KitChip* chip : slots_) chip->setCursor(cursor);
    prev_->setCursor(prev_->isEnabled() ? cursor : Qt::ArrowCursor);
    next_->setCursor(next_->isEnabled() ? cursor : Qt::ArrowCursor);
    if (total > 1) controls_->show();
    // Must come last: fitting needs the slots filled and the controls shown, and it can only hide
    // numbers, never bring them back.
    fitPageButtons();
}

}  // namespace kit
