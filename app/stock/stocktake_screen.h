#pragma once

// The document screen of one stocktake: the phone layout, and on windows at
// least 1000 wide (once the record is loaded) the desktop layout with its
// table and side card. The field for scanning (phone) or for search and
// scan (desktop) belongs to the screen and survives every redraw.

#include <QCoro/QCoroTask>

#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLineEdit;
class QVBoxLayout;

namespace stock {

class StocktakeDoc;

class StocktakeScreen : public QWidget {
    Q_OBJECT
public:
    explicit StocktakeScreen(const QString& id, QWidget* parent = nullptr);

    StocktakeDoc* doc() const { return doc_; }
    QLineEdit* codeField() const { return code_; }
    bool isDesktopLayout() const { return desktop_; }
    const QString& query() const { return query_; }
    const QString& filter() const { return filter_; }
    void setFilter(const QString& filter);
    void setQuery(const QString& text);
    // Indices of the listed lines (into the record's items).
    const QList<int>& listed() const { return listed_; }
    int page() const { return page_; }

    // The actions the controls start.
    QCoro::Task<> count(QString itemId);
    QCoro::Task<> scanCode(QString code);
    QCoro::Task<> addItem();
    QCoro::Task<> fillDoc();
    QCoro::Task<> postDoc();
    QCoro::Task<> cancelDoc();
    void setBlind(bool on);
    // The desktop's quick steps and check box.
    void step(const QString& itemId, int delta);
    void tick(const QString& itemId, bool counted);

    // The content built by the last redraw, for tests.
    QWidget* content() const { return content_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    QWidget* buildPhone();
    QWidget* buildDesktop();
    QWidget* statusPill() const;

    StocktakeDoc* doc_;
    QLineEdit* code_;
    QString query_;
    QString filter_ = QStringLiteral("all");
    QList<int> listed_;
    int page_ = 0;
    bool desktop_ = false;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

// The count dialog of one line: closes with {"counted": number or null,
// "reason": text or null}, or with kRemoveLine for "st_remove_line".
class CountDialog : public QWidget {
    Q_OBJECT
public:
    static const QString kRemoveLine;  // "\0remove"
    CountDialog(const QJsonObject& line, bool hideExpected, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QComboBox* reasons() const { return reasons_; }
    bool reasonOffered() const { return reasons_ != nullptr; }
    void save();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* field_;
    QComboBox* reasons_ = nullptr;
};

}  // namespace stock
