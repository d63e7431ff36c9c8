#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

#include <functional>
#include <vector>

// A surface for the report's vector drawings, in points with the origin at the drawing's bottom-left corner and y
// growing upward (as print layouts are usually specified). The PDF writer draws onto the page through it; tests record
// the calls instead.
namespace corvalith::reports::pdf {

// Where a text string sits relative to its x coordinate.
enum class Anchor { LEFT, CENTER, RIGHT };

class Canvas
{
public:
    virtual ~Canvas() = default;

    // A filled rectangle without outline; (x, y) is its bottom-left corner.
    virtual void rect(double x, double y, double width, double height, const QColor& fill) = 0;
    // A straight line `width` points wide; `dash` lists on/off lengths in points (empty: solid).
    virtual void line(double x1, double y1, double x2, double y2, double width, const QColor& color,
                      const std::vector<double>& dash = {}) = 0;
    // Connected line segments through the points, in order.
    virtual void polyline(const std::vector<QPointF>& points, double width, const QColor& color) = 0;
    // A filled circle without outline.
    virtual void circle(double cx, double cy, double radius, const QColor& fill) = 0;
    // One line of text in the report's sans-serif face (Helvetica, or its metric twin where installed), `size` points
    // high, its baseline at y; `anchor` says whether x is the left end, the middle or the right end.
    virtual void text(double x, double y, const QString& text, double size, const QColor& color,
                      Anchor anchor = Anchor::LEFT, bool bold = false) = 0;
};

// A vector drawing that takes `width` x `height` points in the flow of the document.
struct Drawing {
    double width = 0;
    double height = 0;
    std::function<void(Canvas&)> draw;
};

} // namespace corvalith::reports::pdf
