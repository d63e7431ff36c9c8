#pragma once

#include <QColor>
#include <QImage>
#include <QPageSize>
#include <QString>

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "reports/pdf_canvas.h"

// A small flow layout for printed reports on QPdfWriter: paragraphs with simple markup, tables with per-cell styles
// and repeated header rows, rules, spacers, page breaks, blocks kept together on one page, images and vector drawings,
// plus a callback that draws each page's fixed header and footer. Lengths are in points (1/72 in). Works without a
// display (Qt Gui only).
namespace corvalith::reports::pdf {

// The face every text is set in. "Helvetica" resolves to its metric twin (Liberation Sans) where that is installed.
inline constexpr const char* FONT_FAMILY = "Helvetica";

struct Style {
    double size = 9;     // points
    double leading = 13; // distance between baselines
    bool bold = false;
    bool italic = false;
    QColor color{0x33, 0x33, 0x33};
    Qt::Alignment align = Qt::AlignLeft; // AlignLeft, AlignHCenter or AlignRight
    double space_before = 0;             // dropped at the top of a page
    double space_after = 0;
    QColor background; // invalid: none; drawn behind the text and its padding
    double pad_top = 0, pad_bottom = 0, pad_left = 0, pad_right = 0;
    // Lines break between words, and inside a word only when it is wider than the line; without wrapping the text
    // stays on one line (aligned as asked, it may reach into the padding).
    bool wrap = true;
    // A small picture before the first line (a symbol the text faces lack), one line high; the text is indented by
    // its width and two blanks.
    QImage marker;
};

// Text with a little markup: <b>, <i>, <font color="#rrggbb" size="N">, <br/> (a line break) and the entities
// &amp; &lt; &gt; &quot;. Text from outside goes through escape() first.
struct Paragraph {
    QString markup;
    Style style;
};

// "&", "<" and ">" as entities, so that a text prints literally inside markup.
QString escape(const QString& text);
QString escape(const std::string& text);

struct Spacer {
    double height = 0;
};

// Starts a new page, unless the page is still empty.
struct PageBreak {
};

// A horizontal line over the whole text width.
struct Rule {
    double thickness = 1;
    QColor color;
    double space_after = 0;
};

// A picture at the left margin, drawn width x height points.
struct Image {
    QImage image;
    double width = 0;
    double height = 0;
};

struct Padding {
    double top = 0, bottom = 0, left = 0, right = 0;
};

struct Cell {
    QString markup;
    Style style;       // spacing and padding of the style are not used in a cell: the table's padding is
    QColor background; // invalid: the row's
};

struct Table {
    std::vector<double> widths;          // column widths; a table wider than the text is narrowed to fit
    std::vector<std::vector<Cell>> rows; // each as many cells as there are widths
    int header_rows = 0;                 // repeated at the top of every page the table reaches
    Padding header_padding, body_padding;
    Qt::Alignment header_valign = Qt::AlignVCenter;
    Qt::Alignment body_valign = Qt::AlignVCenter;
    std::vector<QColor> body_backgrounds; // body rows take them in turn (empty: none)
    QColor header_background;
    double grid = 0.5; // inner lines; 0: none
    double box = 0;    // outer frame; 0: as the grid
    QColor grid_color{0xde, 0xe2, 0xe6};
    Qt::Alignment align = Qt::AlignHCenter; // where a table narrower than the text sits
};

struct KeepTogether;
using Element = std::variant<Paragraph, Spacer, PageBreak, Rule, Image, Drawing, Table, KeepTogether>;

// Elements placed on one page when they fit there; when they do not, they start the next page (a block taller than a
// page flows on).
struct KeepTogether {
    std::vector<Element> items;
};

struct PageSetup {
    QPageSize size{QPageSize::Letter};
    double margin_top = 72, margin_bottom = 72, margin_left = 72, margin_right = 72;
    QString title;
    QString author;
    // Draws the fixed parts of a page (numbered from 1) in page coordinates: points, origin at the bottom-left corner.
    std::function<void(Canvas&, int page)> decorate;
};

// Lays out the elements and writes the PDF at `path`, replacing it once the document is complete (until then the pages
// go to a temporary file beside it), so that a failure leaves any older file as it was. Throws UserError when the file
// cannot be written. Returns the number of pages.
int write_pdf(const std::string& path, const PageSetup& setup, const std::vector<Element>& elements);

} // namespace corvalith::reports::pdf
