/*
 * Turns markdown into a styled text document and reports how tall that document is at a given
 * width. Setting the text fills the shown document and drops the measuring copy; the next height
 * question builds a new copy through the same fill(), so both get equal formatting. Size hints and
 * resizes all go through heightForWidth(), which keeps a few recent results.
 */
#include "reports/markdown_view.h"

#include "kit/style.h"
#include "kit/palette.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextTable>

#include <cmath>

namespace reports {

QVariant SafeDocument::loadResource(int type, const QUrl& name)
{
    Q_UNUSED(type);
    Q_UNUSED(name);
    // Each document counts for itself, so requests made by the measuring copy do not show up in
    // the shown document's count.
    ++refused_;
    return {};
}

MarkdownView::MarkdownView(const QString& markdown, QWidget* parent) : MarkdownView(markdown, Look{}, parent) {}

MarkdownView::MarkdownView(const QString& markdown, const Look& look, QWidget* parent)
    : QTextBrowser(parent), doc_(new SafeDocument(this)), look_(look)
{
    setObjectName(QStringLiteral("markdownView"));
    setDocument(doc_);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    kit::makeTextView(this);
    setUndoRedoEnabled(false);
    // An inline view never scrolls, so its full text has to fit the height it asks for; the zero
    // document margin leaves only the widget's own margins to add.
    if (look_.inlined) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        document()->setDocumentMargin(0);
    }
    setMarkdownText(markdown);
}

QVariant MarkdownView::loadResource(int type, const QUrl& name)
{
    // The browser's own lookup is sent to the document too, so a resource is refused whichever of
    // the two is asked.
    return doc_->loadResource(type, name);
}

void MarkdownView::setMarkdownText(const QString& markdown)
{
    source_ = markdown;
    fill(doc_);
    // The copy still holds the former text. Without it the next heightForWidth() starts over and
    // clears the stored heights.
    measured_.reset();
    updateGeometry();
}

QString MarkdownView::plainShown() const
{
    return doc_->toPlainText();
}

void MarkdownView::fill(QTextDocument* doc) const
{
    doc->setDefaultFont(kit::textFont(look_.fontPx));
    doc->setMarkdown(source_, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                             | QTextDocument::MarkdownNoHTML));
    // Paragraph spacing and the tables' grid in the theme's colours.
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat f = block.blockFormat();
        // The format takes a percentage: a lineHeight of 1.35 becomes 135.
        f.setLineHeight(look_.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
        QTextCursor c(block);
        c.setBlockFormat(f);
    }
    for (QTextFrame* frame : doc->rootFrame()->childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            QTextTableFormat f = table->format();
            f.setBorder(1);
            f.setBorderBrush(QColor::fromRgba(kit::palette::line));
            f.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            f.setCellSpacing(0);
            f.setCellPadding(6);
            f.setBorderCollapse(true);
            table->setFormat(f);
        }
    }
    cursor.endEditBlock();
}

int MarkdownView::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // At least 1, because a text width of zero or less would not wrap the text to the widget.
    const int inner = std::max(1, width - m.left() - m.right());
    // Layouts ask again and again for the same few widths: the document is
    // laid out for each once while its text stays the same.
    if (!measured_ || doc_->revision() != hfwRevision_ || measured_->defaultFont() != doc_->defaultFont()
        || measured_->documentMargin() != doc_->documentMargin()) {
        hfwHeights_.clear();
        measured_ = std::make_unique<SafeDocument>();
        measured_->setDocumentMargin(doc_->documentMargin());
        measured_->setDefaultTextOption(doc_->defaultTextOption());
        fill(measured_.get());
        // fill() sets the font from look_, while the shown document may have received another
        // since. Copying it keeps the measurement true and lets the font comparison above match
        // next time.
        measured_->setDefaultFont(doc_->defaultFont());
        hfwRevision_ = doc_->revision();
    }
    int height = -1;
    for (const auto& [w, h] : std::as_const(hfwHeights_))
        if (w == inner) height = h;
    if (height < 0) {
        measured_->setTextWidth(inner);
        height = int(std::ceil(measured_->size().height()));
        // Four widths are kept. A fifth pushes out the one measured first, not the one used least.
        if (hfwHeights_.size() >= 4) hfwHeights_.removeFirst();
        hfwHeights_.append({inner, height});
    }
    return height + m.top() + m.bottom() + 2;
}

QSize MarkdownView::sizeHint() const
{
    if (!look_.inlined) return QTextBrowser::sizeHint();
    // Before the first layout the width can be 0, so 400 stands in for it.
    const int w = width() > 0 ? width() : 400;
    return {int(std::ceil(doc_->idealWidth())) + 4, heightForWidth(w)};
}

QSize MarkdownView::minimumSizeHint() const
{
    if (!look_.inlined) return QTextBrowser::minimumSizeHint();
    return {40, heightForWidth(width() > 0 ? width() : 400)};
}

void MarkdownView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    // Only a change of width can alter the wrapping. The resize caused by the new minimum height
    // keeps its width and so ends here.
    if (look_.inlined && event->size().width() != event->oldSize().width()) {
        const int h = heightForWidth(event->size().width());
        if (h != height()) {
            setMinimumHeight(h);
            updateGeometry();
        }
    }
}

}  // namespace reports
