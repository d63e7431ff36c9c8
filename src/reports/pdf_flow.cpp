#include "reports/pdf_flow.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QLineF>
#include <QList>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "common/errors.h"

namespace corvalith::reports::pdf {

namespace {

constexpr int RESOLUTION = 720; // device units per inch: 10 per point, fine enough for exact text placement
constexpr double K = RESOLUTION / 72.0;

QFont base_font(double size, bool bold, bool italic)
{
    QFont font(QString::fromLatin1(FONT_FAMILY));
    font.setPointSizeF(size);
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

// ------------------------------------------------------------------------------------------------------ markup

struct Markup {
    QString text;
    QList<QTextLayout::FormatRange> formats;
};

QString entity(const QString& name)
{
    if (name == QLatin1String("amp"))
        return QStringLiteral("&");
    if (name == QLatin1String("lt"))
        return QStringLiteral("<");
    if (name == QLatin1String("gt"))
        return QStringLiteral(">");
    if (name == QLatin1String("quot"))
        return QStringLiteral("\"");
    if (name == QLatin1String("nbsp"))
        return QString(QChar(0x00a0));
    return {};
}

QString attribute(const QString& tag, const QString& name)
{
    const qsizetype at = tag.indexOf(name + QLatin1Char('='));
    if (at < 0)
        return {};
    qsizetype start = at + name.size() + 1;
    const QChar quote = start < tag.size() ? tag[start] : QChar();
    if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
        ++start;
        const qsizetype end = tag.indexOf(quote, start);
        return tag.mid(start, end < 0 ? -1 : end - start);
    }
    qsizetype end = start;
    while (end < tag.size() && !tag[end].isSpace())
        ++end;
    return tag.mid(start, end - start);
}

// Reads the markup into plain text and the formats of its runs. Unknown tags are dropped; a "<" that opens no tag
// prints as itself.
Markup parse(const QString& markup)
{
    struct State {
        bool bold = false, italic = false;
        QColor color;
        double size = 0;
    };
    Markup out;
    std::vector<State> stack{State{}};
    std::vector<QString> open_tags;
    qsizetype run_start = 0;
    const auto close_run = [&] {
        const State& state = stack.back();
        const qsizetype length = out.text.size() - run_start;
        if (length > 0 && (state.bold || state.italic || state.color.isValid() || state.size > 0)) {
            QTextCharFormat format;
            if (state.bold)
                format.setFontWeight(QFont::Bold);
            if (state.italic)
                format.setFontItalic(true);
            if (state.color.isValid())
                format.setForeground(state.color);
            if (state.size > 0)
                format.setFontPointSize(state.size);
            out.formats.append({static_cast<int>(run_start), static_cast<int>(length), format});
        }
        run_start = out.text.size();
    };

    for (qsizetype i = 0; i < markup.size();) {
        const QChar c = markup[i];
        if (c == QLatin1Char('&')) {
            const qsizetype end = markup.indexOf(QLatin1Char(';'), i);
            const QString name = end > i && end - i <= 8 ? markup.mid(i + 1, end - i - 1) : QString();
            const QString decoded = entity(name);
            if (!decoded.isEmpty()) {
                out.text += decoded;
                i = end + 1;
                continue;
            }
            out.text += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('<')) {
            const qsizetype end = markup.indexOf(QLatin1Char('>'), i);
            const QString tag = end > i ? markup.mid(i + 1, end - i - 1).trimmed() : QString();
            const QString name = tag.section(QLatin1Char(' '), 0, 0).toLower().remove(QLatin1Char('/'));
            const bool closing = tag.startsWith(QLatin1Char('/'));
            static const QStringList known{"b", "i", "font", "br"};
            if (end < 0 || !known.contains(name)) {
                out.text += c;
                ++i;
                continue;
            }
            i = end + 1;
            if (name == QLatin1String("br")) {
                out.text += QChar::LineSeparator;
                continue;
            }
            close_run();
            if (closing) {
                if (stack.size() > 1)
                    stack.pop_back();
                continue;
            }
            State state = stack.back();
            if (name == QLatin1String("b"))
                state.bold = true;
            else if (name == QLatin1String("i"))
                state.italic = true;
            else {
                const QColor color(attribute(tag, QStringLiteral("color")));
                if (color.isValid())
                    state.color = color;
                bool ok = false;
                const double size = attribute(tag, QStringLiteral("size")).toDouble(&ok);
                if (ok && size > 0)
                    state.size = size;
            }
            stack.push_back(state);
            continue;
        }
        out.text += c;
        ++i;
    }
    close_run();
    return out;
}

// ------------------------------------------------------------------------------------------------------ faces

// Qt places text in 64ths of a device unit and cuts off the rest (its fixed-point type). A line drawn in one call is
// placed the same way, so that it lands exactly where Qt's own layout puts it.
int to_64ths(double value)
{
    return static_cast<int>(value * 64);
}

// A face at one size, its metrics on the writer, and what it has measured. A report sets a handful of faces tens of
// thousands of times, and setting a text (shaping it) is what costs: widths are measured once where they can be.
class Face
{
public:
    Face(double size, bool bold, bool italic, QPaintDevice* device)
        : size(size), bold(bold), italic(italic), font(base_font(size, bold, italic)), metrics(font, device),
          _device(device)
    {
        _advances.fill(-1);
    }

    // The advance of one character alone (no kerning), device units.
    double advance(QChar c)
    {
        if (c.unicode() >= _advances.size())
            return metrics.horizontalAdvance(c);
        double& known = _advances[c.unicode()];
        if (known < 0)
            known = metrics.horizontalAdvance(c);
        return known;
    }

    // The width of a text as set, kerning included, in 64ths of a device unit. Such texts (numbers in centred columns,
    // the page header) recur all through a report and are remembered.
    int width(const QString& text)
    {
        if (const auto known = _widths.constFind(text); known != _widths.cend())
            return *known;
        if (_widths.size() >= 10000)
            _widths.clear();
        const int width = to_64ths(metrics.horizontalAdvance(text));
        _widths.insert(text, width);
        return width;
    }

    // The glyphs of a single line, positioned from the start of its baseline, when the line has come up before; null
    // the first time. Drawing set glyphs skips setting the text again, which costs as much as writing it to the page,
    // and tables repeat the same dates and numbers row after row, the page header on every page.
    const QList<QGlyphRun>* glyphs(const QString& text)
    {
        const auto known = _glyphs.find(text);
        if (known == _glyphs.end()) {
            if (_glyphs.size() >= 20000)
                _glyphs.clear();
            _glyphs.insert(text, {}); // seen once
            return nullptr;
        }
        if (known->isEmpty()) {
            QTextLayout layout(text, font, _device);
            layout.setCacheEnabled(true);
            layout.beginLayout();
            const QTextLine line = layout.createLine();
            layout.endLayout();
            QList<QGlyphRun> runs = layout.glyphRuns();
            const QPointF baseline(0, line.ascent());
            for (QGlyphRun& run : runs) {
                QList<QPointF> positions = run.positions();
                for (QPointF& position : positions)
                    position -= baseline;
                run.setPositions(positions);
            }
            *known = std::move(runs);
        }
        return &*known;
    }

    const double size;
    const bool bold, italic;
    const QFont font;
    const QFontMetricsF metrics;

private:
    QPaintDevice* _device;
    std::array<double, 0x250> _advances; // Latin scripts; -1: not measured yet
    QHash<QString, int> _widths;
    QHash<QString, QList<QGlyphRun>> _glyphs; // empty: seen once
};

// The faces of a document, each built and resolved once.
class Faces
{
public:
    explicit Faces(QPaintDevice* device) : _device(device) {}

    Face& get(double size, bool bold, bool italic)
    {
        for (Face& face : _faces)
            if (face.size == size && face.bold == bold && face.italic == italic)
                return face;
        return _faces.emplace_back(size, bold, italic, _device);
    }

    QPaintDevice* device() const { return _device; }

private:
    QPaintDevice* _device;
    std::deque<Face> _faces; // blocks point into it: a deque keeps its elements in place as it grows
};

// ------------------------------------------------------------------------------------------------------ text

// A text laid out at a width: its lines, each `advance` points below the previous one. A single line of plain text is
// kept as its string and drawn in one call; anything else keeps its Qt layout.
struct TextBlock {
    std::shared_ptr<QTextLayout> layout;
    Face* face = nullptr; // the single line's face, when there is no layout
    QString line;
    int line_x = 0;               // where the single line starts, in 64ths of a device unit from the block's left edge
    int baseline = 0;             // and its baseline, in 64ths from the block's top
    std::vector<double> advances; // per line, points
    QColor color;
    double height() const
    {
        double total = 0;
        for (double advance : advances)
            total += advance;
        return total;
    }
};

// The width of a text set character by character (without kerning, device units) when the face sets it as one run,
// the way a layout of its single line would: no line break, tab or invisible format character, nothing right-to-left,
// nothing the face lacks, and no blank at either end (a layout leaves those out of the line's width). Negative when
// it does not.
double run_width(const QString& text, Face& face)
{
    if (text.isEmpty())
        return 0;
    if (text.front().isSpace() || text.back().isSpace())
        return -1;
    double width = 0;
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code < 0x20 || (code >= 0x7f && code < 0xa0) || c.isSurrogate() || c.category() == QChar::Other_Format ||
            c.isMark())
            return -1;
        if (code >= 0x7f) {
            switch (c.direction()) {
            case QChar::DirL:
            case QChar::DirEN:
            case QChar::DirES:
            case QChar::DirET:
            case QChar::DirCS:
            case QChar::DirWS:
            case QChar::DirON:
                break;
            default:
                return -1;
            }
            if (!face.metrics.inFont(c))
                return -1;
        }
        width += face.advance(c);
    }
    return width;
}

// The text as one line drawn in one call, when it is plain and surely fits the width: with half an em to spare, more
// than kerning and a last glyph reaching past its advance (which a layout counts) ever add. Positions follow Qt's
// layout of such a line to the 64th. Only centred and right-aligned lines need their exact (kerned) width.
std::optional<TextBlock> one_line(const QString& text, const Style& style, double width, Face& face)
{
    const double plain_width = run_width(text, face);
    if (plain_width < 0)
        return std::nullopt;
    const int line_width = to_64ths(std::max(1.0, width * K));
    const int spare = to_64ths(style.size * K / 2);
    if (style.wrap && to_64ths(plain_width) + spare > line_width)
        return std::nullopt;
    TextBlock block;
    if (style.align & (Qt::AlignRight | Qt::AlignHCenter)) {
        const int text_width = face.width(text);
        if (style.wrap && text_width + spare > line_width)
            return std::nullopt;
        block.line_x = style.align & Qt::AlignRight ? line_width - text_width : (line_width - text_width) / 2;
    }
    const int ascent = to_64ths(face.metrics.ascent());
    const int line_height = (ascent + to_64ths(face.metrics.descent()) + 63) & -64; // whole device units, up
    const double advance = std::max(style.leading * K, line_height / 64.0);
    block.face = &face;
    block.line = text;
    block.baseline = to_64ths((advance - line_height / 64.0) / 2) + ascent;
    block.advances = {advance / K};
    block.color = style.color;
    return block;
}

TextBlock lay_out(const QString& markup, const Style& style, double width, Faces& faces)
{
    Face& face = faces.get(style.size, style.bold, style.italic);
    const bool marked = std::any_of(markup.begin(), markup.end(),
                                    [](QChar c) { return c == QLatin1Char('<') || c == QLatin1Char('&'); });
    Markup parsed = marked ? parse(markup) : Markup{markup, {}};
    if (parsed.formats.isEmpty())
        if (std::optional<TextBlock> line = one_line(parsed.text, style, width, face))
            return std::move(*line);

    auto layout = std::make_shared<QTextLayout>(parsed.text, face.font, faces.device());
    layout->setFormats(parsed.formats);
    QTextOption option;
    option.setWrapMode(style.wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(style.align);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    TextBlock block;
    block.layout = layout;
    block.color = style.color;
    const double leading = style.leading * K;
    double y = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max(1.0, width * K));
        const double advance = std::max(leading, line.height());
        line.setPosition(QPointF(0, y + (advance - line.height()) / 2));
        y += advance;
        block.advances.push_back(advance / K);
    }
    layout->endLayout();
    return block;
}

// ------------------------------------------------------------------------------------------------------ canvas

// The points of a line without those within `tolerance` of the straight line between the points kept on either side.
// A daily curve over decades has hundreds of thousands of points, nearly all on straight stretches. From each kept
// point, the directions that pass within the tolerance of every point since narrow down; the stretch ends at the
// point before the first that no such direction reaches, or that lies nearer than one before it.
std::vector<QPointF> straightened(const std::vector<QPointF>& points, double tolerance)
{
    std::vector<QPointF> kept{points.front()};
    double first = 0, low = 0, high = 0, reach = 0; // directions relative to the first point beyond the tolerance
    bool aimed = false;
    const auto fits = [&](const QPointF& point) {
        const QPointF d = point - kept.back();
        const double distance = std::hypot(d.x(), d.y());
        if (distance < reach)
            return false;
        reach = distance;
        if (distance <= tolerance)
            return true;
        const double angle = std::atan2(d.y(), d.x());
        const double half = std::asin(tolerance / distance);
        if (!aimed) {
            aimed = true;
            first = angle;
            low = -half;
            high = half;
            return true;
        }
        const double turn = std::remainder(angle - first, 2 * std::numbers::pi);
        if (turn < low || turn > high)
            return false;
        low = std::max(low, turn - half);
        high = std::min(high, turn + half);
        return true;
    };
    for (std::size_t i = 1; i < points.size(); ++i)
        if (!fits(points[i])) {
            kept.push_back(points[i - 1]);
            aimed = false;
            reach = 0;
            fits(points[i]);
        }
    if (points.size() > 1)
        kept.push_back(points.back());
    return kept;
}

// How far a curve's points may move when it is straightened: a thousandth of a point, far below what a printer or a
// screen resolves.
constexpr double CURVE_TOLERANCE = 0.001;

class PainterCanvas : public Canvas
{
public:
    PainterCanvas(QPainter& painter, Faces& faces, QPointF origin) : _p(painter), _faces(faces), _origin(origin) {}

    // Draws what is still held back; call once the drawing is done.
    void finish() { draw_bars(); }

    void rect(double x, double y, double width, double height, const QColor& fill) override
    {
        const bool bar = width > 0 && height > 0 && fill.alpha() == 255;
        if (bar && !_bars.tops.empty() && y == _bars.bottom && width == _bars.width && fill == _bars.color &&
            x >= _bars.tops.back().x()) {
            _bars.tops.emplace_back(x, height);
            return;
        }
        draw_bars();
        if (!bar) {
            fill_rect(x, y, width, height, fill);
            return;
        }
        _bars.bottom = y;
        _bars.width = width;
        _bars.color = fill;
        _bars.tops.emplace_back(x, height);
    }

    void line(double x1, double y1, double x2, double y2, double width, const QColor& color,
              const std::vector<double>& dash) override
    {
        draw_bars();
        if (width <= 0)
            return;
        _p.setPen(pen(width, color, dash));
        _p.drawLine(at(x1, y1), at(x2, y2));
    }

    void polyline(const std::vector<QPointF>& points, double width, const QColor& color) override
    {
        draw_bars();
        if (points.size() < 2 || width <= 0)
            return;
        QPolygonF shape;
        for (const QPointF& point : straightened(points, CURVE_TOLERANCE))
            shape << at(point.x(), point.y());
        QPen stroke = pen(width, color, {});
        stroke.setJoinStyle(Qt::RoundJoin);
        _p.setPen(stroke);
        _p.setBrush(Qt::NoBrush);
        _p.drawPolyline(shape);
    }

    void circle(double cx, double cy, double radius, const QColor& fill) override
    {
        draw_bars();
        _p.setPen(Qt::NoPen);
        _p.setBrush(fill);
        _p.drawEllipse(at(cx, cy), radius * K, radius * K);
        _p.setBrush(Qt::NoBrush);
    }

    void text(double x, double y, const QString& text, double size, const QColor& color, Anchor anchor,
              bool bold) override
    {
        draw_bars();
        Face& face = _faces.get(size, bold, false);
        double left = x * K;
        if (anchor != Anchor::LEFT) {
            const double advance = face.width(text) / 64.0;
            left -= anchor == Anchor::RIGHT ? advance : advance / 2;
        }
        // Qt cuts a text's position to 64ths; cut here, it is the same for the glyphs of a text set before.
        const QPointF origin(to_64ths(_origin.x() + left) / 64.0, to_64ths(_origin.y() - y * K) / 64.0);
        _p.setPen(color);
        if (run_width(text, face) >= 0)
            if (const QList<QGlyphRun>* runs = face.glyphs(text)) {
                for (const QGlyphRun& run : *runs)
                    _p.drawGlyphRun(origin, run);
                return;
            }
        _p.setFont(face.font);
        _p.drawText(origin, text);
    }

private:
    // Rectangles of one opaque colour standing on one line, all as wide, from left to right: a chart's bars. A daily
    // chart over decades has hundreds of thousands, most of them overlapping; they are held back and drawn as the
    // outlines they make together.
    struct Bars {
        double bottom = 0, width = 0;
        QColor color;
        std::vector<QPointF> tops; // left edge and height of each
    };

    QPointF at(double x, double y) const { return {_origin.x() + x * K, _origin.y() - y * K}; }

    void fill_rect(double x, double y, double width, double height, const QColor& fill)
    {
        _p.fillRect(QRectF(at(x, y + height), QSizeF(width * K, height * K)), fill);
    }

    // Sweeps the bars' left and right edges in order, keeping the bars standing at the sweep in a queue where each is
    // lower than the one before it, so that its front is the highest. A bar that overlaps no other is drawn as a
    // rectangle; a group of overlapping bars as its outline: up at its left, along the highest top, down at its right.
    void draw_bars()
    {
        const std::vector<QPointF>& tops = _bars.tops;
        if (tops.size() <= 1) {
            if (!tops.empty())
                fill_rect(tops.front().x(), _bars.bottom, _bars.width, tops.front().y(), _bars.color);
            _bars.tops.clear();
            return;
        }
        const double width = _bars.width;
        std::deque<std::size_t> standing;
        QPolygonF outline;
        double level = 0;
        std::size_t group = 0;
        const auto step = [&](double x, double to) {
            if (to == level)
                return;
            outline << at(x, _bars.bottom + level) << at(x, _bars.bottom + to);
            level = to;
        };
        for (std::size_t rise = 0, fall = 0; fall < tops.size();) {
            if (rise < tops.size() && tops[rise].x() <= tops[fall].x() + width) { // touching bars join
                if (standing.empty()) {
                    group = rise;
                    outline.clear();
                }
                while (!standing.empty() && tops[standing.back()].y() <= tops[rise].y())
                    standing.pop_back();
                standing.push_back(rise);
                step(tops[rise].x(), tops[standing.front()].y());
                ++rise;
                continue;
            }
            if (standing.front() == fall)
                standing.pop_front();
            step(tops[fall].x() + width, standing.empty() ? 0 : tops[standing.front()].y());
            if (standing.empty()) {
                if (group == fall) {
                    fill_rect(tops[fall].x(), _bars.bottom, width, tops[fall].y(), _bars.color);
                } else {
                    _p.setPen(Qt::NoPen);
                    _p.setBrush(_bars.color);
                    _p.drawPolygon(outline, Qt::WindingFill);
                    _p.setBrush(Qt::NoBrush);
                }
            }
            ++fall;
        }
        _bars.tops.clear();
    }

    static QPen pen(double width, const QColor& color, const std::vector<double>& dash)
    {
        QPen stroke(color, width * K);
        stroke.setCapStyle(Qt::FlatCap);
        if (!dash.empty()) {
            QList<qreal> pattern;
            for (double length : dash)
                pattern << length / width; // Qt counts dashes in pen widths
            stroke.setDashPattern(pattern);
        }
        return stroke;
    }

    QPainter& _p;
    Faces& _faces;
    QPointF _origin; // the drawing's bottom-left corner, device units
    Bars _bars;
};

// ------------------------------------------------------------------------------------------------------ layout

// The first and last line of a cell that a part of a row shows.
using Lines = std::pair<std::size_t, std::size_t>;

class Flow
{
public:
    Flow(QPdfWriter& writer, QPainter& painter, const PageSetup& setup)
        : _p(painter), _faces(&writer), _setup(setup), _page_size(setup.size.size(QPageSize::Point)),
          _frame_width(_page_size.width() - setup.margin_left - setup.margin_right),
          _frame_height(_page_size.height() - setup.margin_top - setup.margin_bottom), _writer(writer)
    {
        decorate();
    }

    int pages() const { return _page; }

    void place(const Element& element)
    {
        std::visit([this](const auto& item) { put(item); }, element);
    }

private:
    // ----------------------------------------------------------------------- pages

    void decorate()
    {
        if (!_setup.decorate)
            return;
        _p.save();
        PainterCanvas canvas(_p, _faces, QPointF(0, _page_size.height() * K));
        _setup.decorate(canvas, _page);
        canvas.finish();
        _p.restore();
        _font = nullptr;
    }

    void new_page()
    {
        if (!_writer.newPage())
            throw UserError("The PDF writer could not start page " + std::to_string(_page + 1));
        ++_page;
        _y = 0;
        _used = false;
        decorate();
    }

    double room() const { return _frame_height - _y; }
    bool at_top() const { return !_used; }
    // Device position of a point of the text frame (x from its left edge, y from its top).
    QPointF frame_at(double x, double y) const { return {(_setup.margin_left + x) * K, (_setup.margin_top + y) * K}; }
    // Makes room for `height` points, on a new page when this one is short of it (and not empty).
    void need(double height)
    {
        if (height > room() + 1e-6 && !at_top())
            new_page();
    }

    // ----------------------------------------------------------------------- measuring

    // The height of an element, or any height above `limit` once it is known to exceed it (a block taller than a
    // page flows on whatever its height, so a long table need not be measured to its end).
    double measure(const Element& element, double limit) const
    {
        return std::visit(
            [this, limit](const auto& item) {
                if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Table>)
                    return height_of(item, limit);
                else
                    return height_of(item);
            },
            element);
    }
    double height_of(const Paragraph& item) const
    {
        const Style& s = item.style;
        const double inner = _frame_width - s.pad_left - s.pad_right - marker_width(s);
        return s.space_before + s.pad_top + lay_out(item.markup, s, inner, _faces).height() + s.pad_bottom +
               s.space_after;
    }
    // The marker's square and two blanks after it.
    double marker_width(const Style& s) const
    {
        if (s.marker.isNull())
            return 0;
        return s.size + _faces.get(s.size, s.bold, s.italic).metrics.horizontalAdvance("  ") / K;
    }
    double height_of(const Spacer& item) const { return item.height; }
    double height_of(const PageBreak&) const { return 0; }
    double height_of(const Rule& item) const { return item.thickness + item.space_after; }
    double height_of(const Image& item) const { return item.height; }
    double height_of(const Drawing& item) const { return item.height; }
    // The rows measured are kept for placing the table right after, so that they are laid out once.
    double height_of(const Table& item, double limit) const
    {
        const Columns columns = columns_of(item);
        _measured_table = &item;
        _measured_rows.clear();
        double total = 0;
        for (std::size_t r = 0; r < item.rows.size() && total <= limit; ++r) {
            _measured_rows.push_back(lay_out_row(item, columns, r));
            total += _measured_rows.back().height;
        }
        return total;
    }
    double height_of(const KeepTogether& item) const
    {
        double total = 0;
        for (const Element& part : item.items) {
            total += measure(part, _frame_height - total);
            if (total > _frame_height)
                break;
        }
        return total;
    }

    // ----------------------------------------------------------------------- placing

    void put(const Paragraph& item)
    {
        const Style& s = item.style;
        if (!at_top())
            _y += std::min(s.space_before, room());
        const double indent = marker_width(s);
        const double inner = _frame_width - s.pad_left - s.pad_right - indent;
        const TextBlock block = lay_out(item.markup, s, inner, _faces);
        const double total = s.pad_top + block.height() + s.pad_bottom;
        if (s.background.isValid() || total <= _frame_height) {
            need(total);
            if (s.background.isValid())
                _p.fillRect(QRectF(frame_at(0, _y), QSizeF(_frame_width * K, total * K)), s.background);
            if (indent > 0 && !block.advances.empty()) {
                const double side = s.size;
                const double top = _y + s.pad_top + (block.advances.front() - side) / 2;
                _p.drawImage(QRectF(frame_at(s.pad_left, top), QSizeF(side * K, side * K)), s.marker);
            }
            draw_lines(block, 0, block.advances.size(), frame_at(s.pad_left + indent, _y + s.pad_top));
            _y += total;
        } else {
            // Taller than a page: the lines flow on from page to page.
            _y += s.pad_top;
            std::size_t first = 0;
            while (first < block.advances.size()) {
                std::size_t last = first;
                double height = 0;
                while (last < block.advances.size() && height + block.advances[last] <= room() + 1e-6)
                    height += block.advances[last++];
                if (last == first) {
                    if (at_top())
                        height += block.advances[last++]; // a line taller than a page still gets printed
                    else {
                        new_page();
                        continue;
                    }
                }
                draw_lines(block, first, last, frame_at(s.pad_left, _y));
                _y += height;
                _used = true;
                first = last;
                if (first < block.advances.size())
                    new_page();
            }
            _y += s.pad_bottom;
        }
        _used = true;
        _y += s.space_after;
    }

    // Draws lines [first, last) of a block with the top of line `first` at `top_left` (device units).
    void draw_lines(const TextBlock& block, std::size_t first, std::size_t last, QPointF top_left)
    {
        if (first >= last)
            return;
        if (!block.layout) {
            if (block.line.isEmpty())
                return;
            const QPointF origin((to_64ths(top_left.x()) + block.line_x) / 64.0,
                                 (to_64ths(top_left.y()) + block.baseline) / 64.0);
            _p.setPen(block.color);
            if (const QList<QGlyphRun>* runs = block.face->glyphs(block.line)) {
                for (const QGlyphRun& run : *runs)
                    _p.drawGlyphRun(origin, run);
                return;
            }
            if (_font != block.face) {
                _p.setFont(block.face->font);
                _font = block.face;
            }
            _p.drawText(origin, block.line);
            return;
        }
        double top_of_first = 0;
        for (std::size_t i = 0; i < first; ++i)
            top_of_first += block.advances[i] * K;
        _p.setPen(block.color);
        const QPointF offset(top_left.x(), top_left.y() - top_of_first);
        for (std::size_t i = first; i < last; ++i)
            block.layout->lineAt(static_cast<int>(i)).draw(&_p, offset);
    }

    void put(const Spacer& item)
    {
        if (at_top())
            return;
        if (item.height > room()) {
            new_page();
            return;
        }
        _y += item.height;
    }

    void put(const PageBreak&)
    {
        if (!at_top())
            new_page();
    }

    void put(const Rule& item)
    {
        need(item.thickness);
        QPen pen(item.color, item.thickness * K);
        pen.setCapStyle(Qt::FlatCap);
        _p.setPen(pen);
        const double middle = _y + item.thickness / 2;
        _p.drawLine(frame_at(0, middle), frame_at(_frame_width, middle));
        _used = true;
        _y += item.thickness + item.space_after;
    }

    void put(const Image& item)
    {
        if (item.image.isNull())
            return;
        need(item.height);
        _p.drawImage(QRectF(frame_at(0, _y), QSizeF(item.width * K, item.height * K)), item.image);
        _used = true;
        _y += item.height;
    }

    void put(const Drawing& item)
    {
        need(item.height);
        if (item.draw) {
            _p.save();
            PainterCanvas canvas(_p, _faces, frame_at(0, _y + item.height));
            item.draw(canvas);
            canvas.finish();
            _p.restore();
            _font = nullptr;
        }
        _used = true;
        _y += item.height;
    }

    void put(const KeepTogether& item)
    {
        const double height = height_of(item);
        if (height <= _frame_height)
            need(height);
        for (const Element& part : item.items)
            place(part);
        _measured_table = nullptr;
        _measured_rows.clear();
    }

    // ----------------------------------------------------------------------- tables

    // Where a table's columns go: narrowed to the text width when they add up to more, each in proportion, and set
    // where the table asks.
    struct Columns {
        std::vector<double> widths;
        double left = 0, right = 0;
    };

    struct Row {
        std::vector<TextBlock> cells;
        double height = 0;
    };

    Columns columns_of(const Table& table) const
    {
        Columns columns{table.widths, 0, 0};
        double width = 0;
        for (double w : table.widths)
            width += w;
        if (width > _frame_width + 1e-6) {
            const double scale = _frame_width / width;
            width = 0;
            for (double& w : columns.widths) {
                w *= scale;
                width += w;
            }
        }
        if (table.align & Qt::AlignHCenter)
            columns.left = (_frame_width - width) / 2;
        else if (table.align & Qt::AlignRight)
            columns.left = _frame_width - width;
        columns.right = columns.left + width;
        return columns;
    }

    Row lay_out_row(const Table& table, const Columns& columns, std::size_t r) const
    {
        const bool header = static_cast<int>(r) < table.header_rows;
        const Padding& pad = header ? table.header_padding : table.body_padding;
        const Cell empty;
        Row row;
        row.cells.reserve(columns.widths.size());
        double text = 0;
        for (std::size_t c = 0; c < columns.widths.size(); ++c) {
            const Cell& cell = c < table.rows[r].size() ? table.rows[r][c] : empty;
            row.cells.push_back(lay_out(cell.markup, cell.style, columns.widths[c] - pad.left - pad.right, _faces));
            text = std::max(text, row.cells.back().height());
        }
        row.height = pad.top + text + pad.bottom;
        return row;
    }

    // One row (or the part of it that fits, `parts` giving each cell's lines) at the current position: backgrounds
    // and text. The line above it joins `rules`, drawn with the rest of the grid when the page's part of the table
    // is done.
    void draw_row(const Table& table, const Columns& columns, std::size_t r, const Row& row,
                  const std::vector<Lines>* parts, double height, std::vector<double>& rules)
    {
        const bool header = static_cast<int>(r) < table.header_rows;
        const Padding& pad = header ? table.header_padding : table.body_padding;
        const Qt::Alignment valign = header ? table.header_valign : table.body_valign;
        QColor row_background = header ? table.header_background : QColor();
        if (!header && !table.body_backgrounds.empty())
            row_background = table.body_backgrounds[(r - table.header_rows) % table.body_backgrounds.size()];
        if (row_background.isValid())
            _p.fillRect(QRectF(frame_at(columns.left, _y), QSizeF((columns.right - columns.left) * K, height * K)),
                        row_background);
        double x = columns.left;
        for (std::size_t c = 0; c < columns.widths.size(); ++c) {
            const double width = columns.widths[c];
            const Cell* cell = c < table.rows[r].size() ? &table.rows[r][c] : nullptr;
            if (cell && cell->background.isValid())
                _p.fillRect(QRectF(frame_at(x, _y), QSizeF(width * K, height * K)), cell->background);
            const TextBlock& block = row.cells[c];
            const Lines lines = parts ? (*parts)[c] : Lines{0, block.advances.size()};
            double text_height = 0;
            for (std::size_t i = lines.first; i < lines.second; ++i)
                text_height += block.advances[i];
            double top = _y + pad.top;
            const double free = height - pad.top - pad.bottom - text_height;
            if (valign & Qt::AlignVCenter)
                top += free / 2;
            else if (valign & Qt::AlignBottom)
                top += free;
            draw_lines(block, lines.first, lines.second, frame_at(x + pad.left, top));
            x += width;
        }
        if (table.grid > 0)
            rules.push_back(_y);
        _used = true;
        _y += height;
    }

    static QPen grid_pen(const Table& table, double width)
    {
        QPen pen(table.grid_color, width * K);
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::MiterJoin);
        return pen;
    }

    // The grid of the part of a table on this page, from `top` to the current position: the line above each row
    // (`rules`) and under the last, the column lines and the outer frame. Lines of one direction never overlap, so
    // each direction goes in one stroke; all of them after the rows' backgrounds, which they would otherwise cover.
    void finish_segment(const Table& table, const Columns& columns, double top, std::vector<double>& rules)
    {
        if (_y > top) {
            if (table.grid > 0) {
                rules.push_back(_y);
                QList<QLineF> across, down;
                for (double y : rules)
                    across.append(QLineF(frame_at(columns.left, y), frame_at(columns.right, y)));
                double at = columns.left;
                down.append(QLineF(frame_at(at, top), frame_at(at, _y)));
                for (double width : columns.widths) {
                    at += width;
                    down.append(QLineF(frame_at(at, top), frame_at(at, _y)));
                }
                _p.setPen(grid_pen(table, table.grid));
                _p.drawLines(across);
                _p.drawLines(down);
            }
            const double box = table.box > 0 ? table.box : table.grid;
            if (box > table.grid) {
                _p.setPen(grid_pen(table, box));
                _p.setBrush(Qt::NoBrush);
                _p.drawRect(
                    QRectF(frame_at(columns.left, top), QSizeF((columns.right - columns.left) * K, (_y - top) * K)));
            }
        }
        rules.clear();
    }

    // Rows are laid out one at a time as they are placed (the header once), so that a table of any length holds
    // only a row's layout at a time.
    void put(const Table& table)
    {
        if (table.rows.empty())
            return;
        const Columns columns = columns_of(table);
        std::vector<Row> measured;
        if (_measured_table == &table)
            measured = std::move(_measured_rows);
        _measured_table = nullptr;
        const auto row_at = [&](std::size_t r) {
            return r < measured.size() ? std::move(measured[r]) : lay_out_row(table, columns, r);
        };
        const std::size_t header_rows = std::min<std::size_t>(std::max(0, table.header_rows), table.rows.size());
        std::vector<Row> header;
        double header_height = 0;
        for (std::size_t r = 0; r < header_rows; ++r) {
            header.push_back(row_at(r));
            header_height += header.back().height;
        }
        std::vector<double> rules;
        const auto put_header = [&] {
            for (std::size_t r = 0; r < header_rows; ++r)
                draw_row(table, columns, r, header[r], nullptr, header[r].height, rules);
        };

        // The header goes with the first body row, as does any row with it.
        Row row = header_rows < table.rows.size() ? row_at(header_rows) : Row{};
        need(header_height + row.height);
        double top = _y;
        put_header();
        for (std::size_t r = header_rows; r < table.rows.size(); ++r) {
            if (r > header_rows)
                row = row_at(r);
            if (row.height > room() + 1e-6 && row.height <= _frame_height - header_height) {
                finish_segment(table, columns, top, rules);
                new_page();
                top = _y;
                put_header();
            }
            if (row.height <= room() + 1e-6) {
                draw_row(table, columns, r, row, nullptr, row.height, rules);
                continue;
            }
            // A row taller than a page: its cells continue on the next pages, line by line.
            const Padding& pad = table.body_padding;
            std::vector<Lines> parts(row.cells.size());
            while (true) {
                double tallest = 0;
                bool more = false;
                for (std::size_t c = 0; c < row.cells.size(); ++c) {
                    const std::vector<double>& advances = row.cells[c].advances;
                    std::size_t& last = parts[c].second;
                    last = parts[c].first;
                    double used = 0;
                    while (last < advances.size() && pad.top + used + advances[last] + pad.bottom <= room() + 1e-6)
                        used += advances[last++];
                    if (last == parts[c].first && last < advances.size() &&
                        room() >= _frame_height - header_height - 1e-6)
                        used += advances[last++]; // never stall on a line taller than a page
                    tallest = std::max(tallest, used);
                    more = more || last < advances.size();
                }
                draw_row(table, columns, r, row, &parts, pad.top + tallest + pad.bottom, rules);
                if (!more)
                    break;
                finish_segment(table, columns, top, rules);
                new_page();
                top = _y;
                put_header();
                for (Lines& lines : parts)
                    lines.first = lines.second;
            }
        }
        finish_segment(table, columns, top, rules);
    }

    QPainter& _p;
    mutable Faces _faces;
    const PageSetup& _setup;
    QSizeF _page_size;
    double _frame_width, _frame_height;
    QPdfWriter& _writer;
    int _page = 1;
    double _y = 0;                                  // points used on this page, from the top of the text frame
    bool _used = false;                             // anything drawn in the text frame of this page
    const Face* _font = nullptr;                    // the face the painter is set to, when a single line set it
    mutable const Table* _measured_table = nullptr; // a table measured for a block and about to be placed
    mutable std::vector<Row> _measured_rows;        // its first rows, laid out
};

QString xmp_text(const QString& text)
{
    return text.toHtmlEscaped();
}

// The document's metadata as XMP: Qt's writer has no author field of its own.
QByteArray xmp(const PageSetup& setup)
{
    const QString packet =
        QStringLiteral("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                       "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
                       "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                       "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
                       "xmlns:pdf='http://ns.adobe.com/pdf/1.3/' xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
                       "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>%1</rdf:li></rdf:Alt></dc:title>\n"
                       "<dc:creator><rdf:Seq><rdf:li>%2</rdf:li></rdf:Seq></dc:creator>\n"
                       "<xmp:CreatorTool>Corvalith</xmp:CreatorTool>\n"
                       "<pdf:Producer>Corvalith</pdf:Producer>\n"
                       "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>")
            .arg(xmp_text(setup.title), xmp_text(setup.author));
    return packet.toUtf8();
}

} // namespace

QString escape(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

QString escape(const std::string& text)
{
    return escape(QString::fromStdString(text));
}

int write_pdf(const std::string& path, const PageSetup& setup, const std::vector<Element>& elements)
{
    // Pages go straight to a temporary file beside the target, which replaces it only once the document is complete:
    // a failure leaves any older file as it was.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        throw UserError("Cannot write " + path + ": " + file.errorString().toStdString());
    int pages = 0;
    {
        QPdfWriter writer(&file);
        writer.setResolution(RESOLUTION);
        writer.setPageSize(setup.size);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        writer.setTitle(setup.title);
        writer.setCreator(QStringLiteral("Corvalith"));
        writer.setDocumentXmpMetadata(xmp(setup));
        QPainter painter;
        if (!painter.begin(&writer))
            throw UserError("The PDF writer could not start the document");
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::LosslessImageRendering);
        Flow flow(writer, painter, setup);
        for (const Element& element : elements) {
            if (file.error() != QFileDevice::NoError)
                break; // a full disk: the rest is not laid out, and the commit below fails with the reason
            flow.place(element);
        }
        pages = flow.pages();
        painter.end();
    }
    if (!file.commit())
        throw UserError("Cannot write " + path + ": " + file.errorString().toStdString());
    return pages;
}

} // namespace corvalith::reports::pdf
