#pragma once

#include "kit/navigator.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;

namespace kit {

// A list screen with a detail pane: from its own width of 1000 the list keeps
// the left part and the open record shows in a pane on the right with a page
// stack of its own; narrower, open() pushes ordinary routes instead.
class SplitView : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideFrom = 1000;
    using Builder = std::function<QWidget*()>;

    explicit SplitView(QWidget* child, int paneWidth = 460, QWidget* parent = nullptr);
    ~SplitView() override;

    QWidget* child() const { return child_; }
    int paneWidth() const { return paneWidth_; }
    // Two-pane mode now (own width at least 1000).
    bool wide() const { return wide_; }
    // The open detail's identifier; invalid when the pane is empty.
    QVariant openId() const { return openId_; }
    bool hasOpen() const { return bool(builder_); }
    int generation() const { return generation_; }
    // The pane's page stack while a detail shows in it.
    Navigator* paneNavigator() const { return paneNav_; }
    QFrame* pane() const { return pane_; }

    // The nearest split view at or above the widget.
    static SplitView* of(const QWidget* context);

    // Opens the detail built by the builder. In a wide split view: completes
    // the previous open, shows the detail in the pane and completes when the
    // detail is closed or replaced, or the split view goes away. Otherwise:
    // pushes an AppRoute of maxWidth on the context's navigator and completes
    // when it is popped. Never hands over the page's result: callers reload.
    static QCoro::Task<void> open(QWidget* context, Builder builder, const QVariant& id,
                                  qreal maxWidth = AppRoute::detailWidth);
    // Pre-selects the first record: only in a wide split view with nothing
    // open that has not auto-opened before; opens after the current event.
    static void openFirst(QWidget* context, Builder builder, const QVariant& id);
    // Whether the record with this id is open in the pane (false when narrow
    // or when id is invalid).
    static bool isOpen(const QWidget* context, const QVariant& id);
    static bool isWide(const QWidget* context);

Q_SIGNALS:
    // Two-pane mode changed, or (with it unchanged) the open id changed:
    // lists that highlight the open row or adapt their layout listen here.
    void scopeChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Completion show(Builder builder, const QVariant& id);
    void close(int generation);
    void rebuildPane();
    void relayout();

    QWidget* child_;
    int paneWidth_;
    bool wide_ = false;
    QFrame* pane_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QPointer<Navigator> paneNav_;
    Builder builder_;
    QVariant openId_;
    int generation_ = 0;
    std::optional<Completion> completer_;
    bool autoOpened_ = false;
};

}  // namespace kit
