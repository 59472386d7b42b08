#pragma once

#include <QWidget>

namespace core {

// The root view: the application frame whose only page is the home shell of
// a signed-in user or the sign-in screen.
class KestrovaApp : public QWidget {
    Q_OBJECT
public:
    explicit KestrovaApp(QWidget* parent = nullptr);
};

}  // namespace core
