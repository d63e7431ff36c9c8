#pragma once

#include <QString>

#include <string>
#include <vector>

#include "charts/finish_distribution.h"
#include "ui/widgets/curve_charts.h"

// The finish-date histogram card of the Monte Carlo tab, painted by the same function as the report picture.
namespace corvalith::ui {

class FinishDistributionChart : public CurveChart
{
    Q_OBJECT
public:
    explicit FinishDistributionChart(QWidget* parent = nullptr);

    // Bins a run's finish sample ("YYYY-MM-DD" texts, one an iteration) with its P50, P80, P90 and baseline finish
    // texts ("—" when there is none), and repaints.
    void load(const std::vector<std::string>& samples, const QString& p50, const QString& p80, const QString& p90,
              const QString& baseline);
    // Back to the placeholder.
    void clear();
    const charts::FinishDistributionData& data() const { return _data; }

protected:
    void paint_chart(QPainter& painter, const QRectF& bounds, const QRectF& exposed) const override;

private:
    charts::FinishDistributionData _data;
};

} // namespace corvalith::ui
