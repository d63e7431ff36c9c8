/*
 * Lets a test read the texts a chart paints. QPainter draws on PaintedTexts, which reports a fixed
 * size at 96 dpi through metric and hands every call to its Engine. The engine discards all
 * drawing except text items, whose strings it appends in painting order.
 */
#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QSize>
#include <QStringList>

#include <climits>

// A paint device that draws nothing and keeps every text painted on it, in painting order, so a test can read what
// a chart writes without looking at pixels.
class PaintedTexts : public QPaintDevice
{
public:
    explicit PaintedTexts(const QSize& size) : _size(size) {}

    // The engine is mutable because the device hands it out through a const method.
    QPaintEngine* paintEngine() const override { return &_engine; }
    // A multi-line text arrives one line at a time.
    const QStringList& texts() const { return _engine.texts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return _size.width();
        case PdmHeight:
            return _size.height();
        case PdmWidthMM:
            // Millimetres at 96 dpi are pixels × 25.4 / 96 in integer arithmetic, so 640 pixels
            // give 169.
            return _size.width() * 254 / 960;
        case PdmHeightMM:
            return _size.height() * 254 / 960;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    // Every drawing call is an empty override; only drawTextItem keeps anything.
    class Engine : public QPaintEngine
    {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawLines(const QLineF*, int) override {}
        void drawRects(const QRectF*, int) override {}
        // The list lives in the engine, so texts() can still be read after the painter has ended.
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return User; }

        QStringList texts;
    };

    mutable Engine _engine;
    QSize _size;
};
