/*
 * Lists the results page's tabs in display order, each as a label paired with a function that
 * builds a fresh view.
 */
#include "ui/views/views.h"

#include "ui/views/comparison_view.h"
#include "ui/views/cost_view.h"
#include "ui/views/dashboard_view.h"
#include "ui/views/gantt_view.h"
#include "ui/views/gao_view.h"
#include "ui/views/manpower_view.h"
#include "ui/views/montecarlo_view.h"
#include "ui/views/phase_view.h"
#include "ui/views/portfolio_view.h"
#include "ui/views/trend_view.h"

namespace corvalith::ui {

namespace {

// A non-capturing function per view type, so its address fits the plain function pointer in
// ViewEntry. Each call returns a new view built without a parent argument.
template <typename View> ResultView* make()
{
    return new View;
}

} // namespace

const std::vector<ViewEntry>& result_views()
{
    // Built once, on the first call, and returned by reference afterwards. The order here is the
    // order of the tabs.
    static const std::vector<ViewEntry> views = {
        {QStringLiteral("📊  Dashboard"), make<DashboardView>},
        {QStringLiteral("🏛️  GAO"), make<GAOView>},
        {QStringLiteral("📈  Gantt"), make<GanttView>},
        {QStringLiteral("👷  Manpower"), make<ManpowerView>},
        {QStringLiteral("💰  Cost"), make<CostView>},
        {QStringLiteral("📅  Phase Analyzer"), make<PhaseViewWidget>},
        {QStringLiteral("🔀  Comparison"), make<ComparisonView>},
        {QStringLiteral("📉  Trend"), make<TrendView>},
        {QStringLiteral("🎲  Monte Carlo"), make<MonteCarloView>},
        {QStringLiteral("🗂️  Portfolio"), make<PortfolioView>},
    };
    return views;
}

} // namespace corvalith::ui
