#pragma once

#include <QCoro/QCoroTask>

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

#include <coroutine>
#include <limits>
#include <memory>
#include <optional>

class QFrame;
class QToolButton;

namespace kit {

class Navigator;

// A result that arrives once and that coroutines can await. Copies share the
// same result. Waiters resume from the event loop, never inside complete().
class Completion {
public:
    Completion();

    // Stores the value and wakes every waiter; later calls do nothing.
    void complete(const QVariant& value = {});
    bool isCompleted() const;
    QVariant value() const;

    struct Awaiter {
        std::shared_ptr<struct CompletionState> state;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        QVariant await_resume() const;
    };
    // co_await completion.wait() gives the value.
    Awaiter wait() const { return Awaiter{state_}; }

private:
    std::shared_ptr<struct CompletionState> state_;
};

// One entry of a navigator's stack: a widget that fills the navigator's area
// and holds the page. An opaque route hides the routes below it; a modal one
// (see ModalRoute) is drawn over them. The navigator owns its routes.
class Route : public QWidget {
    Q_OBJECT
public:
    explicit Route(QWidget* page, bool opaque = true);

    QWidget* page() const { return page_; }
    bool isOpaque() const { return opaque_; }
    Navigator* navigator() const;
    // Completes with the value the route was popped with; with no value when
    // it was closed without one or its navigator went away.
    const Completion& result() const { return result_; }

protected:
    // Places the page inside the route; the default fills the route.
    virtual void layoutPage();
    void resizeEvent(QResizeEvent* event) override;
    void setPage(QWidget* page) { page_ = page; }

private:
    friend class Navigator;
    QPointer<QWidget> page_;
    bool opaque_ = true;
    Completion result_;
    // Where the keys were before a dialog route opened: they go back there
    // when it closes.
    QPointer<QWidget> focusBefore_;
};

// A page route whose content is held to a maximum width: wider areas show the
// page in a centred column of that width with thin side borders over the page
// colour; inside an InlineRoutes area, the page sits on a white card aligned
// to the top start corner instead.
class AppRoute : public Route {
    Q_OBJECT
public:
    static constexpr qreal formWidth = 640;      // forms and editors
    static constexpr qreal detailWidth = 840;    // detail and secondary pages
    static constexpr qreal unlimited = std::numeric_limits<qreal>::infinity();  // full workspaces

    AppRoute(QWidget* page, qreal maxWidth);
    qreal maxWidth() const { return maxWidth_; }

    // Pushes the page as an AppRoute on the navigator of the context; the
    // task completes with the value the page was popped with.
    static QCoro::Task<QVariant> push(QWidget* context, QWidget* page, qreal maxWidth);

    // What the route shows now (after layout), for tests and the painter.
    enum class Mode { fill, column, card };
    Mode mode() const { return mode_; }

protected:
    void layoutPage() override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal maxWidth_;
    Mode mode_ = Mode::fill;
};

// A route drawn over the routes below it: a dimming barrier and a card placed
// by the route (a centred dialog or a bottom sheet). A click on the barrier
// and the Escape key close it without a result.
class ModalRoute : public Route {
    Q_OBJECT
public:
    enum class Placement { dialog, bottomSheet };
    struct Options {
        Placement placement = Placement::dialog;
        int width = 440;            // the dialog's width (at most the area less the margins)
        int margin = 24;            // from the area's edges
        int radius = 16;
        int topSpace = 24;          // above the content
        int bottomSpace = 16;       // below the content
        bool closeButton = true;    // the round close button at the top end corner
        bool dragHandle = false;    // bottom sheet only
        bool fullHeight = false;    // bottom sheet: may take the full height
        bool dismissible = true;    // barrier click and Escape close it
        qreal maxHeightFraction = 1.0;  // of the area's height (within the margins)
    };

    ModalRoute(QWidget* content, const Options& options);

    QFrame* card() const { return card_; }
    QToolButton* closeButton() const { return close_; }
    const Options& options() const { return options_; }

protected:
    void layoutPage() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Options options_;
    QFrame* card_ = nullptr;
    QToolButton* close_ = nullptr;
    QWidget* handle_ = nullptr;
};

// A stack of pages. Pushes complete with the value their page is popped
// with. Navigators nest: a page may hold a navigator of its own (the home
// shell's inner one, a split view's pane); lookups go from a widget to the
// nearest or the outermost navigator above it.
class Navigator : public QWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    // Pushes the page in a plain route (filling the area).
    QCoro::Task<QVariant> push(QWidget* page);
    // Pushes a route; the navigator takes it over.
    QCoro::Task<QVariant> pushRoute(Route* route);
    // The same without a task: the result is in route->result().
    void pushRouteNow(Route* route);

    // Pops the top route (also the only one) with the result.
    void pop(const QVariant& result = {});
    // Pops only when there is a route below the top one.
    bool maybePop(const QVariant& result = {});
    // A back request (the Back key, Alt+Left): the top page closes itself
    // by its own rule when it has one (see setBackRule), else the top route
    // is popped without a result. Only when there is a route below the top.
    bool back();
    // Pops every route above the first.
    void popToFirst();
    // Takes the route out of the stack wherever it stands, completing it
    // with the result.
    bool removeRoute(Route* route, const QVariant& result = {});

    bool canPop() const { return routes_.size() > 1; }
    int depth() const { return int(routes_.size()); }
    Route* topRoute() const { return routes_.isEmpty() ? nullptr : routes_.last(); }
    QList<Route*> routes() const;

    // The nearest navigator at or above the widget, or none.
    static Navigator* of(const QWidget* context);
    // The outermost navigator above the widget, or none.
    static Navigator* rootOf(const QWidget* context);
    // The route of the nearest navigator that holds the widget.
    static Route* routeOf(const QWidget* context);
    // Closes the route that holds the widget (the page closing itself) with
    // the result. False when no navigator holds it.
    static bool popFrom(const QWidget* context, const QVariant& result = {});
    // A back request from inside a page (its title bar's back button): the
    // page's own back rule when it has one, else popFrom without a result.
    static bool backFrom(const QWidget* context);

Q_SIGNALS:
    // previous: the route that was on top before the push / is on top after
    // the pop (none when the stack became empty).
    void pushed(kit::Route* route, kit::Route* previous);
    void popped(kit::Route* route, kit::Route* previous);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void finish(Route* route, const QVariant& result, bool emitPopped);
    void relayout();
    void updateVisibility();

    QList<Route*> routes_;
    bool dying_ = false;
};

// Gives a page its own way of closing on a back request, the same as its
// own close button (a page that returns a result, such as "created").
void setBackRule(QWidget* page, std::function<void()> close);

// Marks a nested navigator whose AppRoutes show as inline cards (the desktop
// settings layout). Shows the navigator filling its area.
class InlineRoutes : public QWidget {
    Q_OBJECT
public:
    explicit InlineRoutes(Navigator* navigator, QWidget* parent = nullptr);
    Navigator* navigator() const { return navigator_; }

private:
    Navigator* navigator_;
};

// How showAdaptiveModal presents: a bottom sheet on a phone-sized window of a
// platform other than macOS, Windows and Linux; a dialog everywhere else.
enum class ModalPresentation { dialog, bottomSheet };
ModalPresentation adaptiveModalPresentation(bool desktopPlatform, const QSize& windowSize);

// Shows the content as a dialog (440 wide, 720 with isScrollControlled) on
// the nearest navigator of the context, dimming only that navigator's area.
// Completes with the value the content closed it with (Navigator::popFrom),
// or with no value when it was dismissed or closed by its close button.
// showDragHandle only affects the bottom sheet.
QCoro::Task<QVariant> showAdaptiveModal(QWidget* context, QWidget* content, bool isScrollControlled = false,
                                        std::optional<bool> showDragHandle = std::nullopt);

// Shows the content as a dialog over the whole window (the outermost
// navigator of the context). Completes like showAdaptiveModal.
QCoro::Task<QVariant> showAppDialog(QWidget* context, QWidget* content, const ModalRoute::Options& options);

}  // namespace kit
