#pragma once

// Small pieces shared by the settings tabs (not for other features).

#include <QAbstractButton>
#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace core {
class ApiException;
struct PostOptions;
}
namespace shell {
class ShellAppBar;
}

namespace settings::ui {

namespace glyph {
inline constexpr char32_t add = 0xE13D;
inline constexpr char32_t trash = 0xE18E;
inline constexpr char32_t shop = 0xE3E4;
inline constexpr char32_t globe = 0xE0E8;
inline constexpr char32_t role = 0xE1FF;
inline constexpr char32_t addPerson = 0xE1A2;
inline constexpr char32_t more = 0xE0B7;
inline constexpr char32_t search = 0xE151;
inline constexpr char32_t chevron = 0xE06F;
inline constexpr char32_t money = 0xE097;
inline constexpr char32_t grid = 0xE0FF;
inline constexpr char32_t storefront = 0xE11D;
inline constexpr char32_t ai = 0xE412;
inline constexpr char32_t data = 0xE0AD;
inline constexpr char32_t printer = 0xE141;
inline constexpr char32_t download = 57522;
inline constexpr char32_t info = 57593;
inline constexpr char32_t upload = 0xE19E;
inline constexpr char32_t copy = 0xE09E;
inline constexpr char32_t link = 0xE102;
inline constexpr char32_t close = 0xE1B2;
}  // namespace glyph

// The text of a failed request (the server's message, or "need_online").
QString err(const core::ApiException& e);
void error(QWidget* view, const QString& text);
void notice(QWidget* view, const QString& text);

QLabel* centred(const QString& text, QWidget* parent = nullptr);
QWidget* spinnerBox();
QLabel* muted(const QString& text, int size = 14);
QLabel* bold(const QString& text, int size = 16);
QLabel* plain(const QString& text);

// A round accent button at the bottom end corner of the parent.
QAbstractButton* floatingButton(QWidget* parent, char32_t icon, std::function<void()> onTap);

// A list row: leading widget, title over subtitle, trailing widget; tapping
// it runs the action.
class ListRow : public QAbstractButton {
    Q_OBJECT
public:
    ListRow(QWidget* leading, const QString& title, const QString& subtitle, QWidget* trailing,
            std::function<void()> onTap, QColor titleColor = {}, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* title_;
    QLabel* subtitle_;
};

// A thin grey line, indented at its start.
QWidget* divider(int indent = 0);

// The body of a list tab: a column filling the owner; the list goes into
// `column`.
QWidget* listBody(QWidget* owner, QVBoxLayout** column);

// Hides a widget that is drawn anew and deletes it later (a click handler
// may still be running in it); null is left alone.
void discard(QWidget* widget);
// Fields a tab keeps across its redraws go back to the tab, hidden, before
// the body holding them is discarded.
void keepFields(QWidget* tab, const QList<QLineEdit*>& fields);

// A vertical scrolling column; items go into the returned layout.
QScrollArea* scrollColumn(QVBoxLayout** column, QMargins margins = {}, int spacing = 0);

// A page with a title bar (back arrow when it has a route below) above the body.
QWidget* page(const QString& title, QWidget* body, shell::ShellAppBar** bar = nullptr);
QToolButton* barButton(char32_t icon, const QString& tooltip, std::function<void()> onTap);

QLineEdit* lineEdit(const QString& text, const QString& placeholder = {});
// The caption above a field.
QWidget* captioned(const QString& caption, QWidget* field);

// The filled save button: the label, or a white spinner while busy (then disabled).
QPushButton* saveButton(bool busy, const QString& label, std::function<void()> onPressed);
// A form tab's "save" button in a holder of its own, so that it can be drawn
// again busy or not (`box` receives the holder's layout).
QWidget* saveHolder(QPointer<QVBoxLayout>* box, bool busy, std::function<void()> onPressed);
// Draws the box's save button again (none without a box).
QPushButton* showSaveButton(QVBoxLayout* box, bool busy, std::function<void()> onPressed);

// A filled circle of a colour; ringed when selected.
class ColourDot : public QAbstractButton {
    Q_OBJECT
public:
    ColourDot(const QColor& color, int diameter, bool ringed, QWidget* parent = nullptr);
    QColor color() const { return color_; }
    bool ringed() const { return ringed_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    bool ringed_;
};

// A row holding the page's refresh button at its end; F5 on the page does
// the same.
QWidget* refreshBar(QWidget* page, std::function<void()> onRefresh);

// The head of a list tab's body. While there is nothing to list: a spinner
// when loading, else the error or `emptyText`, and false (nothing more to
// draw). Else the refresh bar (none without `onRefresh`), and true.
bool listHead(QWidget* tab, QVBoxLayout* column, bool empty, bool loading, const std::optional<QString>& error,
              const QString& emptyText, std::function<void()> onRefresh);

// Sends a record form's body: PATCH to `collection`/<id> when it edits
// `record`, POST to `collection` when it is new.
QCoro::Task<QJsonValue> sendRecord(const QString& collection, const std::optional<QJsonObject>& record, const QJsonObject& body);
QCoro::Task<QJsonValue> sendRecord(const QString& collection, const std::optional<QJsonObject>& record, const QJsonObject& body,
                                   const core::PostOptions& newOptions);
// Sends a record form's body (see sendRecord) and closes the form's page
// with true, true; when it fails, shows why, false.
QCoro::Task<bool> saveAndClose(QWidget* form, QCoro::Task<QJsonValue> sending);
// Asks `question`, deletes `path` and closes the form's page with true; a
// failure is shown.
QCoro::Task<> removeAndClose(QWidget* form, QString question, QString path);

// A form tab's save: its button in `box` busy while `send` runs, "saved"
// once it has gone, the reason when it failed; `busy` says which.
// `onPressed` is what the button does when it is not busy.
QCoro::Task<> saveWithButton(QWidget* tab, bool* busy, QPointer<QVBoxLayout> box, std::function<void()> onPressed,
                             std::function<QCoro::Task<>()> send);

// Lets the user pick a photo from the gallery (at most `maxWidth` wide) and
// uploads it to `path` under its own file name (`fallbackName` without one).
// The server's answer; none when nothing was picked, the tab is gone, or the
// upload waits in the offline queue (said so).
QCoro::Task<std::optional<QJsonObject>> pickAndUpload(QWidget* tab, int maxWidth, QString path, QString fallbackName);

// The column of an in-app dialog, its title on top.
QVBoxLayout* dialogColumn(QWidget* dialog, const QString& title, int spacing);
// A dialog's "cancel" (closes it without a result) and filled confirm
// button, added to the row; the confirm button runs `onConfirm`.
QPushButton* addDialogButtons(QHBoxLayout* row, QWidget* dialog, const QString& confirmText, const QString& confirmName,
                              std::function<void()> onConfirm);

// The kit's list and form panels of the settings pages.
QWidget* listPanel(QWidget* view);
QWidget* formPanel(QWidget* view);

// Starts a sync of the catalog store without waiting for it; counts the
// syncs asked for (tests read the count).
void syncStore();
int syncRequests();

// The id of a record as text.
QString idOf(const QJsonObject& record);

}  // namespace settings::ui
