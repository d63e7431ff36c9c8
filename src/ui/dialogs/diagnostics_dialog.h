#pragma once

#include <QDialog>
#include <QStringList>

#include "common/doc.h"

class QLabel;
class QPlainTextEdit;

// The warnings of the last analysis: records that were skipped or read with a fallback, listed so the user can judge
// the results and report a file the reader handles badly.
namespace corvalith::ui {

// The bundle's `warnings`; when it has none (or no bundle is shown: null), the lines `fallback` holds, such as the
// warnings of a run that ended without a bundle.
QStringList diagnostics_lines(const Doc& bundle, const QStringList& fallback = {});

class DiagnosticsDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString NO_WARNINGS_TEXT = QStringLiteral("No warnings — clean parse and analysis.");

    // Modal; lists `lines`, one per line, or says there are none.
    explicit DiagnosticsDialog(const QStringList& lines, QWidget* parent = nullptr);

    QLabel* header() const { return _header; }
    QPlainTextEdit* text_area() const { return _text; }

private:
    QLabel* _header = nullptr;
    QPlainTextEdit* _text = nullptr;
};

} // namespace corvalith::ui
