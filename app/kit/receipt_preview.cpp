/*
 * Builds a fixed picture of a printed receipt out of labels and layouts. The constructor does the
 * work once, from top to bottom: it settles the shop's name and logo, picks the sample lines,
 * fills the paper and centres it in the widget. The shorter constructor first takes the context
 * from the session and then goes the same way. Nothing here updates the preview later, so new
 * settings need a new ReceiptPreview.
 */
#include "kit/receipt_preview.h"
#include "kit/text_labels.h"

#include "core/formatting.h"
#include "core/session.h"
#include "core/translations.h"
#include "kit/style.h"
#include "kit/text.h"
#include "kit/palette.h"
#include "kit/product_thumb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kit {

namespace {

constexpr QRgb kRule = 0xFFE4E7EC;

QLabel* centredText(const QString& text, const QFont& font, QRgb color)
{
    auto* label = new PlainLabel(text);  // the shop's name and phone as typed
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    pinTextColor(label, palette::color(color));
    return label;
}

// The paper: a white card with a light grey border and radius 8.
class Paper : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The inset of half a pixel puts the middle of the 1 wide border on pixel centres and
        // keeps its outer edge inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.fillPath(shape, Qt::white);
        p.setPen(QPen(QColor::fromRgba(kRule), 1));
        p.drawPath(shape);
    }
};

// A dashed rule: dashes 4 long and 1 high, each followed by 4 of space; as
// many as fit whole in 8 each.
class DashedRule : public QWidget {
public:
    DashedRule() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A width of 100 gives 12 dashes over 96; the remaining 4 stay blank.
        const int dashes = width() / 8;
        for (int i = 0; i < dashes; ++i) p.fillRect(QRect(i * 8, 0, 4, 1), QColor::fromRgba(kRule));
    }
};

// With the 12 above and below, the rule takes 25 in height.
QWidget* ruleWithSpace()
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->addWidget(new DashedRule);
    return box;
}

}  // namespace

ReceiptContext currentReceiptContext()
{
    ReceiptContext context;
    const core::Session& session = core::Session::instance();
    // Without an organisation the name and the logo address stay empty.
    if (const auto& org = session.org()) {
        context.orgName = org->value(QStringLiteral("name")).toString();
        context.orgLogoUrl = org->value(QStringLiteral("logoUrl")).toString();
    }
    context.currency = session.currency();
    // The catalog store is not part of the application yet: until it is, the
    // preview has no sample lines.
    return context;
}

ReceiptSampleLines receiptSampleLines(const QList<ReceiptSample>& items)
{
    ReceiptSampleLines out;
    for (const ReceiptSample& item : items) {
        if (out.lines.size() == 3) break;
        if (item.price > 0) {
            out.lines << item;
            out.total += item.price;
        }
    }
    return out;
}

// The bound itself counts as narrow: 32 gives 300, 33 gives 420.
int receiptPaperMaxWidth(int paperWidth) { return paperWidth > 32 ? 420 : 300; }

// The session is read at this moment; later changes to it do not reach this preview.
ReceiptPreview::ReceiptPreview(const std::optional<QString>& shopName, const std::optional<QString>& logoUrl,
                               const QStringList& headerLines, int paperWidth, QWidget* parent)
    : ReceiptPreview(shopName, logoUrl, headerLines, paperWidth, currentReceiptContext(), parent)
{
}

ReceiptPreview::ReceiptPreview(const std::optional<QString>& shopName, const std::optional<QString>& logoUrl,
                               const QStringList& headerLines, int paperWidth, const ReceiptContext& context,
                               QWidget* parent)
    : QWidget(parent)
{
    // Only an absent value falls back to the organisation. An empty string that was given is kept,
    // for the name here and for the logo below, where it leads to the letter tile.
    shopName_ = shopName.value_or(context.orgName);
    const QString logoAddress = logoUrl.value_or(context.orgLogoUrl);
    const ReceiptSampleLines sample = receiptSampleLines(context.items);
    sampleCount_ = int(sample.lines.size());

    paper_ = new Paper;
    paper_->setMaximumWidth(receiptPaperMaxWidth(paperWidth));
    auto* column = new QVBoxLayout(paper_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);

    // The logo: the image, or the name's coloured initial.
    logo_ = new ProductThumb(logoAddress, shopName_, 12, nullptr, false);
    logo_->setFixedSize(64, 64);
    column->addWidget(logo_, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(centredText(shopName_, kit::textFont(17, 700), palette::ink));
    for (const QString& line : headerLines) {
        // A blank line is left out of both the paper and headerShown_, so the two agree. Other
        // lines are shown untrimmed.
        if (line.trimmed().isEmpty()) continue;
        headerShown_ << line;
        column->addWidget(centredText(line, kit::textFont(14), palette::muted));
    }
    column->addWidget(ruleWithSpace());

    // empty_ is set only in this branch, so emptyLabel() is null when there are sample lines. The
    // total row below is built either way, with a sum of 0 here.
    if (sample.lines.isEmpty()) {
        empty_ = centredText(core::tr(QStringLiteral("v3_receipt_empty")), kit::textFont(14), palette::muted);
        column->addWidget(empty_);
    }
    for (const ReceiptSample& item : sample.lines) {
        // The quantity is fixed at 1, so the same text serves as the unit price and as the row's
        // amount.
        const QString price = core::formatMoney(item.price, context.currency);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 6, 0, 6);
        rowLayout->setSpacing(12);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* title = new TextLine(item.title, kit::textFont(16), palette::color(palette::ink));
        title->setWholeTextTip(true);
        // The title's own width is ignored, so a long title cannot widen the paper; it gets what
        // the amount leaves over.
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        texts->addWidget(title);
        texts->addWidget(new TextLine(price + QStringLiteral(" × 1"), kit::moneyFont(14, 400),
                                      palette::color(palette::muted)));
        rowLayout->addLayout(texts, 1);
        auto* amount = new TextLine(price, kit::moneyFont(16, 500), palette::color(palette::ink));
        // The amount keeps the width it needs, so the title is the one that gives way.
        amount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        rowLayout->addWidget(amount, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }
    column->addWidget(ruleWithSpace());

    totalText_ = core::formatMoney(sample.total, context.currency);
    auto* totalRow = new QHBoxLayout;
    totalRow->setSpacing(12);
    auto* totalLabel = new TextLine(core::tr(QStringLiteral("total")), kit::textFont(20, 700), palette::color(palette::ink));
    // The same split as in the rows: the label yields and the sum keeps its width.
    totalLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    totalRow->addWidget(totalLabel, 1);
    auto* total = new TextLine(totalText_, kit::moneyFont(20), palette::color(palette::ink));
    total->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    totalRow->addWidget(total);
    column->addLayout(totalRow);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The paper takes the width it is given up to its maximum, centred.
    paper_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    // With stretches of 1, 1000 and 1 the paper gets nearly the whole width. Once it reaches its
    // maximum the rest goes to the sides: in a width of 600 a paper of 420 has 90 on each side.
    outer->addStretch(1);
    outer->addWidget(paper_, 1000, Qt::AlignTop);
    outer->addStretch(1);
}

}  // namespace kit
