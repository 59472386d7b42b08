#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace kit {
class Navigator;
}

namespace root {

// The root view: the application frame whose root navigator starts with the
// home shell of a signed-in user (kept while the organisation stays the same,
// created anew for another one) or the sign-in screen; dialogs and pages over
// them are routes of that navigator. It follows every change of the
// session: language, layout direction and the toolkit's own texts included.
class KestrovaApp : public QWidget {
    Q_OBJECT
public:
    explicit KestrovaApp(QWidget* parent = nullptr);

    // The page shown now.
    QWidget* page() const { return page_; }

private:
    void rebuild();

    QPointer<QWidget> page_;
    QPointer<kit::Navigator> navigator_;  // the root navigator; its first page is page_
    QString pageKey_;  // "shell:" and the organisation's id, or "login"
};

// Puts the toolkit into the interface language: the default locale (the
// language alone, no country), right to left for Arabic, and the toolkit's
// own texts (of its dialogs and pickers) where it has them. Returns whether
// it has texts in that language.
bool applyToolkitLanguage(const QString& lang);

}  // namespace root
