/*
 * Turns a change of the session's language into a LanguageChange event for the application's
 * widgets and runs callbacks on it. onLanguageChange() starts the watch, runs the callback once
 * and leaves a follower on the owner, which calls it again on each such event.
 */
#include "kit/retranslate.h"

#include "core/session.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>

namespace kit {

namespace {

class LanguageFollower : public QObject {
public:
    // The owner is the follower's parent, so the callback is destroyed with the widget it works
    // on.
    LanguageFollower(QWidget* owner, std::function<void()> apply) : QObject(owner), apply_(std::move(apply))
    {
        owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parent() && event->type() == QEvent::LanguageChange && apply_) apply_();
        // The event is passed on, so the owner's own changeEvent() still sees it.
        return false;
    }

private:
    std::function<void()> apply_;
};

}  // namespace

void announceLanguageChange()
{
    QEvent change(QEvent::LanguageChange);
    const QWidgetList widgets = QApplication::allWidgets();
    QList<QPointer<QWidget>> alive;
    alive.reserve(widgets.size());
    for (QWidget* w : widgets) alive.append(w);
    // A retranslation may delete or create widgets; only those still here
    // get the event.
    for (const QPointer<QWidget>& w : alive)
        if (w) QCoreApplication::sendEvent(w, &change);
}

void watchLanguage()
{
    // One connection serves the application; a second would announce each change twice.
    static bool watching = false;
    if (watching) return;
    watching = true;
    auto& session = core::Session::instance();
    auto last = std::make_shared<QString>(session.lang());
    QObject::connect(&session, &core::Session::changed, &session, [last] {
        const QString now = core::Session::instance().lang();
        if (now == *last) return;
        *last = now;
        // The new language is already stored, so a further signal raised during the retranslation
        // with the same language stops at the comparison.
        announceLanguageChange();
    });
}

void onLanguageChange(QWidget* owner, std::function<void()> apply)
{
    if (!owner || !apply) return;
    watchLanguage();
    // This call must precede the move below, which takes the callback's content away.
    apply();
    new LanguageFollower(owner, std::move(apply));
}

}  // namespace kit
