#pragma once

#include <QWidget>

#include <functional>

namespace kit {

// One way for every screen to follow the interface language, pages already
// pushed (and hidden under others) included: when the session's language
// changes, the kit sends QEvent::LanguageChange to every widget of the
// application. A widget either overrides changeEvent() for it or, simpler,
// registers what sets its texts:
//
//   kit::onLanguageChange(this, [this] { retranslate(); });
//
// `apply` runs once now and again after every change of the language, as
// long as the owner lives.
void onLanguageChange(QWidget* owner, std::function<void()> apply);

// Starts watching the session's language (done by the first
// onLanguageChange and by the application root; harmless to repeat).
void watchLanguage();

// Sends the language change to every widget now (tests; the watch does it
// on its own).
void announceLanguageChange();

}  // namespace kit
