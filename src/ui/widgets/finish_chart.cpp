#include "ui/widgets/finish_chart.h"

namespace corvalith::ui {

FinishDistributionChart::FinishDistributionChart(QWidget* parent) : CurveChart(parent)
{
    // The chart fits itself to the width it gets; only its height has a floor.
    setMinimumSize(0, charts::MIN_CURVE_HEIGHT);
}

void FinishDistributionChart::load(const std::vector<std::string>& samples, const QString& p50, const QString& p80,
                                   const QString& p90, const QString& baseline)
{
    _data = charts::FinishDistributionData::from_samples(samples, p50, p80, p90, baseline, _palette);
    update();
}

void FinishDistributionChart::clear()
{
    _data = {};
    update();
}

void FinishDistributionChart::paint_chart(QPainter& painter, const QRectF& bounds, const QRectF&) const
{
    charts::paint_finish_distribution(painter, bounds, _data, _palette);
}

} // namespace corvalith::ui
