#pragma once

#include <QStringList>

#include <functional>

#include <QCoro/QCoroTask>

class QWidget;

namespace root {

// Sets the toolkit's organisation and application names from the version
// service, so the application support folder is named after them.
void applyIdentity();

// Loads, on a worker, what the toolkit otherwise loads on the window's
// thread at its first use: the image format readers (the first picture
// shown) and the secure connection library (the first request).
void preloadLibraries();

// The entry's steps, each awaited before the next: the session, the update
// service, then the root view inside window. onFirstFrame runs once the root
// is in place.
QCoro::Task<> runEntry(QWidget* window, std::function<void()> onFirstFrame);

}  // namespace root
