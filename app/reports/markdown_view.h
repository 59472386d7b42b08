#pragma once

#include <memory>

#include <QTextBrowser>
#include <QTextDocument>

namespace reports {

// A text document that never loads a resource: images named in a text (a
// file, a network address, anything) stay empty, so text from the server or
// the AI cannot make the application read files or reach other hosts.
class SafeDocument : public QTextDocument {
    Q_OBJECT
public:
    using QTextDocument::QTextDocument;
    // How many resources the text asked for (none of them was loaded).
    int refusedLoads() const { return refused_; }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    int refused_ = 0;
};

// Markdown from the server shown read-only with selectable text: GitHub's
// dialect with tables, raw HTML off, no resource loaded, links shown and
// inert. Inline views (chat bubbles, report sections) grow to their text's
// height and do not scroll; page views scroll.
class MarkdownView : public QTextBrowser {
    Q_OBJECT
public:
    struct Look {
        int fontPx = 15;
        qreal lineHeight = 1.35;  // of the font's height
        bool inlined = true;      // grows with its text instead of scrolling
    };
    explicit MarkdownView(const QString& markdown, QWidget* parent = nullptr);
    MarkdownView(const QString& markdown, const Look& look, QWidget* parent = nullptr);

    void setMarkdownText(const QString& markdown);
    QString markdownSource() const { return source_; }
    SafeDocument* safeDocument() const { return doc_; }
    // The document's text as shown (for tests).
    QString plainShown() const;

    bool hasHeightForWidth() const override { return look_.inlined; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Fills the document with the text as shown: the font, the markdown
    // and the spacing and table lines.
    void fill(QTextDocument* doc) const;
    SafeDocument* doc_;
    QString source_;
    Look look_;
    // The heights of the last few widths asked for, measured on a copy of
    // the document so the shown one keeps its own width.
    mutable int hfwRevision_ = -1;
    mutable QList<QPair<int, int>> hfwHeights_;
    mutable std::unique_ptr<SafeDocument> measured_;
};

}  // namespace reports
