#include "kit/desktop_gestures.h"

#include "core/translations.h"
#include "kit/theme.h"

#include <QAbstractItemView>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QToolButton>

namespace kit {

namespace {

constexpr char32_t kRefreshIcon = 0xE145;

// Opens the menu for a context-menu event, keyboard or mouse.
class ContextMenuFilter : public QObject {
public:
    ContextMenuFilter(QWidget* target, std::function<bool(QContextMenuEvent*)> handle)
        : QObject(target), handle_(std::move(handle))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        Q_UNUSED(watched);
        if (event->type() == QEvent::ContextMenu) {
            handle_(static_cast<QContextMenuEvent*>(event));
            return true;
        }
        return false;
    }

private:
    std::function<bool(QContextMenuEvent*)> handle_;
};

// Shift+F10 opens the context menu too, as the menu key does.
void addShiftF10(QWidget* widget, std::function<void()> open)
{
    auto* shortcut = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), widget);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, widget, std::move(open));
}

}  // namespace

QAbstractButton* installRefresh(QWidget* page, std::function<void()> refresh)
{
    auto* button = new QToolButton(page);
    button->setObjectName(QStringLiteral("refreshButton"));
    button->setAutoRaise(true);
    button->setIcon(icon(kRefreshIcon, 20, palette::color(palette::ink)));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    // The table's "update" is the word for fetching afresh in every language.
    button->setToolTip(core::tr(QStringLiteral("update_ready")) + QStringLiteral(" (F5)"));
    button->setAccessibleName(core::tr(QStringLiteral("update_ready")));
    QObject::connect(button, &QToolButton::clicked, page, refresh);

    // F5 lives on the page and goes with the button: a page that rebuilds
    // its bar (or shows none, as an empty list does) keeps no shortcut that
    // checks a button already gone.
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F5), page);
    shortcut->setObjectName(QStringLiteral("refreshShortcut"));
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QPointer<QAbstractButton> guarded(button);
    QObject::connect(shortcut, &QShortcut::activated, page, [guarded, refresh] {
        if (guarded && guarded->isEnabled()) refresh();
    });
    QObject::connect(button, &QObject::destroyed, shortcut, [shortcut] {
        shortcut->setEnabled(false);
        shortcut->deleteLater();
    });
    return button;
}

void installContextMenu(QWidget* widget, std::function<void(const QPoint& globalPos)> show)
{
    widget->setContextMenuPolicy(Qt::DefaultContextMenu);
    widget->installEventFilter(new ContextMenuFilter(widget, [widget, show](QContextMenuEvent* e) {
        const QPoint at = e->reason() == QContextMenuEvent::Mouse ? e->globalPos()
                                                                  : widget->mapToGlobal(widget->rect().center());
        show(at);
        return true;
    }));
    addShiftF10(widget, [widget, show] { show(widget->mapToGlobal(widget->rect().center())); });
}

void installRowContextMenu(QAbstractItemView* view,
                           std::function<void(const QModelIndex& index, const QPoint& globalPos)> show)
{
    auto openForKeyboard = [view, show] {
        const QModelIndex index = view->currentIndex();
        if (!index.isValid()) return;
        const QRect row = view->visualRect(index);
        show(index, view->viewport()->mapToGlobal(row.isValid() ? row.center() : view->viewport()->rect().center()));
    };
    view->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Mouse events arrive at the viewport, the menu key at the view.
    auto handle = [view, show, openForKeyboard](QContextMenuEvent* e) {
        if (e->reason() != QContextMenuEvent::Mouse) {
            openForKeyboard();
            return true;
        }
        const QPoint local = view->viewport()->mapFromGlobal(e->globalPos());
        const QModelIndex index = view->indexAt(local);
        if (index.isValid()) show(index, e->globalPos());
        return true;
    };
    view->viewport()->installEventFilter(new ContextMenuFilter(view->viewport(), handle));
    view->installEventFilter(new ContextMenuFilter(view, handle));
    addShiftF10(view, openForKeyboard);
}

}  // namespace kit
