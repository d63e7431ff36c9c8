#pragma once

#include <QDialog>
#include <QStringList>

#include "common/doc.h"
#include "common/shared_doc.h"

class QLabel;
class QPlainTextEdit;
class QTabWidget;

// The warnings of the last analysis: records that were skipped or read with a fallback, listed so the user can judge
// the results and report a file the reader handles badly; and, on a page of its own, the schedule integrity check
// (whether the dates P6 stored follow from the file as read).
namespace corvalith::ui {

class IntegrityPage;

// The bundle's `warnings`; when it has none (or no bundle is shown: null), the lines `fallback` holds, such as the
// warnings of a run that ended without a bundle.
QStringList diagnostics_lines(const Doc& bundle, const QStringList& fallback = {});

class DiagnosticsDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString NO_WARNINGS_TEXT = QStringLiteral("No warnings — clean parse and analysis.");

    // Modal; lists `lines`, one per line, or says there are none; the integrity page shows `integrity` (null: the
    // check has not finished).
    explicit DiagnosticsDialog(const QStringList& lines, const SharedDoc& integrity = nullptr,
                               QWidget* parent = nullptr);

    QLabel* header() const { return _header; }
    QPlainTextEdit* text_area() const { return _text; }
    QTabWidget* pages() const { return _pages; }
    IntegrityPage* integrity_page() const { return _integrity; }

private:
    QLabel* _header = nullptr;
    QPlainTextEdit* _text = nullptr;
    QTabWidget* _pages = nullptr;
    IntegrityPage* _integrity = nullptr;
};

} // namespace corvalith::ui
