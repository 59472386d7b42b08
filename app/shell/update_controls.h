#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;

namespace core {
class AppUpdate;
}  // namespace core

namespace shell {

// A small circular progress indicator: the share as an arc when it is above
// 0, else the kit's spinner.
class UpdateProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressRing(QWidget* parent = nullptr);
    void setShare(std::optional<double> share);
    std::optional<double> share() const { return share_; }
    bool isSpinning() const { return !share_ || *share_ <= 0; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> share_;
    QWidget* spinner_;
};

// The header's update control: a pill while the installer starts, a pill
// offering the ready installer (a tap installs it), the progress ring while
// a download runs, and nothing otherwise.
class UpdateButton : public QWidget {
    Q_OBJECT
public:
    enum class Shows { Nothing, Installing, Ready, Downloading };

    explicit UpdateButton(core::AppUpdate* service = nullptr, QWidget* parent = nullptr);
    Shows shows() const { return shows_; }
    // The pill's text ("" when none is shown).
    QString pillText() const;
    UpdateProgressRing* ring() const { return ring_; }
    QAbstractButton* pill() const { return pill_; }

private:
    void rebuild();

    QPointer<core::AppUpdate> service_;
    QHBoxLayout* layout_;
    Shows shows_ = Shows::Nothing;
    QAbstractButton* pill_ = nullptr;
    UpdateProgressRing* ring_ = nullptr;
};

// The More screen's update row: the state as title and subtitle, a spinner
// while checking; a tap installs the ready installer or checks again.
class UpdateStatusRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit UpdateStatusRow(core::AppUpdate* service = nullptr, QWidget* parent = nullptr);
    QString title() const;
    QString subtitle() const;
    bool spinnerShown() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<core::AppUpdate> service_;
    QLabel* title_;
    QLabel* subtitle_;
    QWidget* spinner_;
};

// The row's subtitle for the service's state ("" for none).
QString updateStatusSubtitle(const core::AppUpdate& service);

}  // namespace shell
