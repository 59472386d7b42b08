#include "kit/number_field.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace kit {

namespace {

// Selects the field's text at its first focus, then goes. Focus from a click
// comes before the press that places the cursor, so a click selects as its
// button is released.
class FirstFocusSelect : public QObject {
public:
    explicit FirstFocusSelect(QLineEdit* field) : QObject(field), field_(field) { field->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != field_) return false;
        if (event->type() == QEvent::FocusIn && !clicked_) {
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
                clicked_ = true;
            } else {
                field_->selectAll();
                finish();
            }
        } else if (clicked_ && event->type() == QEvent::MouseButtonRelease
                   && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (!field_->hasSelectedText()) field_->selectAll();
            finish();
        } else if (clicked_ && event->type() == QEvent::FocusOut) {
            finish();
        }
        return false;
    }

private:
    void finish()
    {
        field_->removeEventFilter(this);
        deleteLater();
    }

    QLineEdit* field_;
    bool clicked_ = false;
};

}  // namespace

void selectOnFirstFocus(QLineEdit* field)
{
    if (field) new FirstFocusSelect(field);
}

}  // namespace kit
