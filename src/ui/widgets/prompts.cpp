/*
 * Routes each dialog, message box and desktop request either to Qt or, while a Script is alive, to
 * that Script instead. A file-scope pointer names the innermost live Script, and every prompt
 * function checks it first. Scripted prompts append a "title|text" entry to the Script's lists and
 * take the next queued answer from the front of its deque, so answers are used in the order the
 * code asks. Scripts nest like a stack: each remembers the pointer it replaced and restores it
 * when destroyed, so they must end in reverse order of creation.
 */
#include "ui/widgets/prompts.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>

namespace corvalith::ui::prompts {

namespace {

// Read by every prompt function; null means real windows open.
Script* active_script = nullptr;

// Record format shared by every list, e.g. entry("Save", "plan.csv") gives "Save|plan.csv".
QString entry(const QString& title, const QString& text)
{
    return title + QStringLiteral("|") + text;
}

} // namespace

// Answers are taken first in, first out. With none left it returns an invalid QVariant, which
// callers read as an empty text or list, false, an invalid colour or no text, that is, as cancel
// or No. It is called only after a caller has checked active_script.
QVariant next_answer()
{
    if (active_script->_answers.empty())
        return {};
    QVariant value = active_script->_answers.front();
    active_script->_answers.pop_front();
    return value;
}

// Pushes this Script: it becomes the active one and keeps the one it hides.
Script::Script() : _previous(active_script)
{
    active_script = this;
}

// Pops back to the hidden Script, so a nested Script has to be destroyed before the one it hides.
Script::~Script()
{
    active_script = _previous;
}

// Returns *this so answers chain, e.g. script.answer("a.csv").answer(true) queues a path and then
// a Yes.
Script& Script::answer(const QVariant& value)
{
    _answers.push_back(value);
    return *this;
}

QString open_file(QWidget* parent, const QString& title, const QString& filter)
{
    if (active_script)
        return next_answer().toString();
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QStringList open_files(QWidget* parent, const QString& title, const QString& filter)
{
    if (active_script)
        return next_answer().toStringList();
    return QFileDialog::getOpenFileNames(parent, title, QString(), filter);
}

QString save_file(QWidget* parent, const QString& title, const QString& suggested, const QString& filter)
{
    // The save is recorded before the answer is taken, so a test sees the suggested name even when
    // its answer cancels.
    if (active_script) {
        active_script->saves << entry(title, suggested);
        return next_answer().toString();
    }
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

QString open_folder(QWidget* parent, const QString& title)
{
    if (active_script)
        return next_answer().toString();
    return QFileDialog::getExistingDirectory(parent, title);
}

void message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    if (active_script) {
        active_script->messages << entry(title, text);
        return;
    }
    // Opened window-modal rather than run with exec, so the call returns at once; WA_DeleteOnClose
    // frees the box when the user closes it.
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QMessageBox* about(QWidget* parent, const QString& title, const QString& text)
{
    if (active_script) {
        active_script->messages << entry(title, text);
        return nullptr;
    }
    // As QMessageBox::about builds it, but opened instead of run in a loop of its own.
    auto* box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // windowIcon falls back to the parent's or the application's icon when the box has none of its
    // own, so this shows the program's icon at up to 64×64.
    const QIcon icon = box->windowIcon();
    box->setIconPixmap(icon.pixmap(icon.actualSize(QSize(64, 64))));
    box->open();
    return box;
}

bool ask(QWidget* parent, const QString& title, const QString& text, bool default_yes)
{
    // A scripted question with no answer left returns false (No), whatever default_yes says.
    if (active_script) {
        active_script->questions << entry(title, text);
        return next_answer().toBool();
    }
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 default_yes ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

void open_url(const QUrl& url)
{
    if (active_script) {
        active_script->opened << url.toString();
        return;
    }
    QDesktopServices::openUrl(url);
}

std::optional<QString> color(QWidget* parent, const QString& title, const QString& initial)
{
    QColor chosen;
    if (active_script) {
        active_script->questions << entry(title, initial);
        // A scripted answer is a colour name such as "#336699"; an empty or unreadable one gives
        // an invalid QColor, which reads as cancel.
        chosen = QColor(next_answer().toString());
    } else {
        chosen = QColorDialog::getColor(QColor(initial), parent, title);
    }
    // name(HexRgb) gives lower-case "#rrggbb" and drops any alpha.
    return chosen.isValid() ? std::optional<QString>(chosen.name(QColor::HexRgb)) : std::nullopt;
}

std::optional<QString> edit_text(QWidget* parent, const QString& title, const QString& label, const QString& initial)
{
    if (active_script) {
        // An invalid answer means cancel, while an empty string is a real empty answer; the record
        // also carries the label and the initial text.
        active_script->questions << entry(title, label + QStringLiteral("|") + initial);
        const QVariant value = next_answer();
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    }
    bool ok = false;
    const QString text = QInputDialog::getMultiLineText(parent, title, label, initial, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

std::optional<QString> line_text(QWidget* parent, const QString& title, const QString& label, const QString& initial)
{
    if (active_script) {
        active_script->questions << entry(title, label + QStringLiteral("|") + initial);
        const QVariant value = next_answer();
        return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
    }
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    return ok ? std::optional<QString>(text) : std::nullopt;
}

} // namespace corvalith::ui::prompts
