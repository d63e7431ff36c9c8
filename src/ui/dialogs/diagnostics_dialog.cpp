/*
 * Chooses the lines to show, either from a bundle's warnings or from a fallback list. It then
 * builds a modal dialog with two tabs. The first holds a count header and a read-only, fixed-width
 * list of the warning lines; the second is an IntegrityPage fed the integrity result. Beyond its
 * widgets, which the accessors expose, the dialog keeps no state.
 */
#include "ui/dialogs/diagnostics_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QVBoxLayout>

#include "ui/dialogs/integrity_page.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

QStringList diagnostics_lines(const Doc& bundle, const QStringList& fallback)
{
    // Only a non-empty array counts. Warnings of any other type, or an empty array, return
    // fallback unchanged.
    const Doc& warnings = member(bundle, "warnings");
    if (!warnings.is_array() || warnings.empty())
        return fallback;
    QStringList lines;
    // String entries show as their text. Any other value is written out as JSON text rather than
    // dropped, so every warning keeps a line.
    for (const Doc& line : warnings)
        lines << (line.is_string() ? QString::fromStdString(line.get<std::string>())
                                   : QString::fromStdString(dump_json(line, -1)));
    return lines;
}

DiagnosticsDialog::DiagnosticsDialog(const QStringList& lines, const SharedDoc& integrity, QWidget* parent)
    : QDialog(parent)
{
    const Palette& c = colors();
    setWindowTitle("Diagnostics — Engine Warnings");
    setModal(true);
    resize(720, 480);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 12);
    _pages = new QTabWidget;
    outer->addWidget(_pages, 1);
    auto* warnings = new QWidget;
    auto* column = new QVBoxLayout(warnings);
    column->setContentsMargins(8, 8, 8, 8);
    // The count comes from lines.size(), so the header reads "0 warning(s)" whenever the text area
    // shows NO_WARNINGS_TEXT.
    _header = styled_label(QString("%1 warning(s) collected during the last analysis.\n"
                                   "These are non-fatal — analysis continued despite each issue. If you see many of "
                                   "the same type, please send the .xer (with proprietary data scrubbed) to support "
                                   "so we can refine the parser.")
                               .arg(lines.size()),
                           QString("font-size: 12px; color: %1;").arg(c.TEXT_SECONDARY));
    _header->setWordWrap(true);
    column->addWidget(_header);

    _text = new QPlainTextEdit(lines.isEmpty() ? NO_WARNINGS_TEXT : lines.join('\n'));
    _text->setReadOnly(true);
    // The style sheet names the font, since the application's sheet would win over a widget font; the style hint
    // picks a fixed-width face where Consolas is not installed.
    QFont mono(QStringLiteral("Consolas"));
    mono.setStyleHint(QFont::TypeWriter);
    mono.setPixelSize(12);
    _text->setFont(mono);
    _text->setStyleSheet(QString("QPlainTextEdit { font-family: \"Consolas\", monospace; font-size: 12px; "
                                 "background: %1; color: %2; border: 1px solid %3; border-radius: 6px; }")
                             .arg(c.BG_CARD, c.TEXT_PRIMARY, c.BORDER));
    column->addWidget(_text, 1);
    _pages->addTab(warnings, QStringLiteral("Engine Warnings"));

    _integrity = new IntegrityPage;
    // The integrity result is handed to the page as given, null included, before the page is added
    // as a tab.
    _integrity->load(integrity);
    _pages->addTab(_integrity, QStringLiteral("Schedule integrity"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // Close is the only button and maps to rejected, so the dialog always ends through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

} // namespace corvalith::ui
