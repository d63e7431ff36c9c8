#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "common/doc.h"
#include "reports/pdf_flow.h"

// The look of the PDF report: its colours, paragraph styles and table conventions, shared by every section.
namespace corvalith::reports::pdf {

inline const QColor HEADER_COLOR{0x1e, 0x22, 0x29};
inline const QColor BORDER_COLOR{0xde, 0xe2, 0xe6};
inline const QColor ALT_ROW_COLOR{0xf0, 0xf2, 0xf5};
inline const QColor BODY_COLOR{0x33, 0x33, 0x33};
inline const QColor MUTED_COLOR{0x6c, 0x75, 0x7d};
inline const QColor CELL_COLOR{0x22, 0x22, 0x22};
inline constexpr double INCH = 72.0;

Style h1();
Style h2();
Style body();
Style muted();
Style tip();
// 8 pt on 10 pt leading, the text of flagged-item and note cells.
Style cell_style(bool centered = false);
// A table cell text in Helvetica of `size` points.
Style plain(double size, bool bold = false, bool centered = false, const QColor& color = BODY_COLOR);

Paragraph paragraph(const QString& markup, const Style& style);
Rule rule(double space_after);

// A table with one header row in white bold on the header colour, repeated on every page, and body rows
// alternating white and light grey.
Table grid_table(const std::vector<double>& widths_inches, const QStringList& header, double header_size, double grid,
                 Padding header_padding, Padding body_padding);

// A value as the report prints it: text as it is, numbers in their shortest form (12.0, 0.95, 5); nothing for null.
QString value_text(const Doc& value);
// With `places` decimals and a sign in front (+2.5, -0.8, +0.0).
QString signed_text(double value, int places);
// Rounded half to even to a whole number.
QString whole_text(double value);

} // namespace corvalith::reports::pdf
