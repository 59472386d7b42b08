#pragma once

#include <QCoro/QCoroTask>

#include <QList>
#include <QPushButton>
#include <QString>

class QButtonGroup;

namespace kit {

// The ten interface languages in the order of the picker, each shown by its
// own name.
struct LanguageEntry {
    QString code;
    QString name;
};
const QList<LanguageEntry>& languageTable();

// The shown name of a language; a code outside the table is shown as itself.
QString languageName(const QString& code);

// Arabic is written right to left; the others left to right.
Qt::LayoutDirection layoutDirectionFor(const QString& code);

// The outlined button that names the current language (globe icon, size 18).
// A click opens the language dialog. It reads the session's language when
// built and when refresh() is called, not on its own.
class LanguagePicker : public QPushButton {
    Q_OBJECT
public:
    explicit LanguagePicker(QWidget* parent = nullptr);
    void refresh();
};

// Opens the language dialog over the window and, when a language other than
// the session's comes back, applies it with Session::setLang.
QCoro::Task<void> pickLanguage(QWidget* context);

// The dialog's content: heading with a close button, the ten rows, the hint
// and the cancel and apply buttons. Closes its route with the chosen code
// on apply, without a result otherwise.
class LanguageDialog : public QWidget {
    Q_OBJECT
public:
    explicit LanguageDialog(const QString& current, QWidget* parent = nullptr);
    QString selected() const { return selected_; }
    void select(const QString& code);
    QPushButton* applyButton() const { return apply_; }
    QPushButton* cancelButton() const { return cancel_; }
    QAbstractButton* closeButton() const { return close_; }
    // The row of a language (for tests: clicking it selects).
    QWidget* row(const QString& code) const;

private:
    QString selected_;
    QButtonGroup* group_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QList<QWidget*> rows_;
};

}  // namespace kit
