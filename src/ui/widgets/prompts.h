#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <deque>
#include <optional>

class QWidget;

// Every file dialog, message box and question of the program goes through here, so tests can answer in advance
// instead of opening a modal window.
namespace corvalith::ui::prompts {

// A file to open; empty when the user cancels.
QString open_file(QWidget* parent, const QString& title, const QString& filter);
// Several files to open; empty when the user cancels.
QStringList open_files(QWidget* parent, const QString& title, const QString& filter);
// Where to save; empty when the user cancels.
QString save_file(QWidget* parent, const QString& title, const QString& suggested, const QString& filter);
// A folder; empty when the user cancels.
QString open_folder(QWidget* parent, const QString& title);
// A box the user closes; the call returns at once and the window goes on.
void message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);
// A Yes/No question with No (or, with `default_yes`, Yes) preselected; true for Yes.
bool ask(QWidget* parent, const QString& title, const QString& text, bool default_yes = false);
// Qt's About box: the program's icon beside the (rich) text and one OK button. Returns the open box, which deletes
// itself when closed; null while a Script records it as a message.
QMessageBox* about(QWidget* parent, const QString& title, const QString& text);
// A multi-line text the user may edit, starting from `initial`; nothing when the user cancels.
std::optional<QString> edit_text(QWidget* parent, const QString& title, const QString& label, const QString& initial);

// A one-line text the user may edit, starting from `initial`; nothing when the user cancels.
std::optional<QString> line_text(QWidget* parent, const QString& title, const QString& label,
                                 const QString& initial = {});
// Asks the desktop to open `url` (a file in its default program). While a Script lives it is recorded in `opened`.
void open_url(const QUrl& url);

// A colour picked in a colour dialog opened on `initial`, as "#rrggbb"; nothing when the user cancels.
std::optional<QString> color(QWidget* parent, const QString& title, const QString& initial);

// While a Script lives (on the window thread), nothing opens: each dialog or question takes the next answer
// (a text, a list of texts or a bool; nothing left reads as "cancelled" / No), and every message and question is
// recorded as "{title}|{text}", every save dialog as "{title}|{suggested name}", every text editor as
// "{title}|{label}|{initial text}" (a one-line text too), every colour dialog as "{title}|{initial colour}".
class Script
{
public:
    Script();
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    Script& answer(const QVariant& value);

    QStringList messages;
    QStringList questions;
    QStringList saves;  // every save dialog as "{title}|{suggested name}"
    QStringList opened; // every address handed to the desktop

private:
    friend QVariant next_answer();
    std::deque<QVariant> _answers;
    Script* _previous;
};

} // namespace corvalith::ui::prompts
