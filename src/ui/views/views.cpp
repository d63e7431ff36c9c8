#include "ui/views/views.h"

#include "ui/views/cost_view.h"
#include "ui/views/dashboard_view.h"
#include "ui/views/gantt_view.h"
#include "ui/views/gao_view.h"
#include "ui/views/manpower_view.h"
#include "ui/views/phase_view.h"
#include "ui/views/placeholder_view.h"

namespace corvalith::ui {

namespace {

template <typename View> ResultView* make()
{
    return new View;
}

// A tab whose view arrives later: the placeholder page, routed documents of `kind`.
template <const char* title, DocumentKind kind> ResultView* later()
{
    return new PlaceholderView(QString::fromUtf8(title), kind);
}

constexpr char COMPARISON[] = "Comparison", TREND[] = "Trend", MONTE_CARLO[] = "Monte Carlo", PORTFOLIO[] = "Portfolio";

} // namespace

const std::vector<ViewEntry>& result_views()
{
    static const std::vector<ViewEntry> views = {
        {QStringLiteral("📊  Dashboard"), make<DashboardView>},
        {QStringLiteral("🏛️  GAO"), make<GAOView>},
        {QStringLiteral("📈  Gantt"), make<GanttView>},
        {QStringLiteral("👷  Manpower"), make<ManpowerView>},
        {QStringLiteral("💰  Cost"), make<CostView>},
        {QStringLiteral("📅  Phase Analyzer"), make<PhaseViewWidget>},
        {QStringLiteral("🔀  Comparison"), later<COMPARISON, DocumentKind::COMPARISON>},
        {QStringLiteral("📉  Trend"), later<TREND, DocumentKind::TREND>},
        {QStringLiteral("🎲  Monte Carlo"), later<MONTE_CARLO, DocumentKind::RISK>},
        {QStringLiteral("🗂️  Portfolio"), later<PORTFOLIO, DocumentKind::PORTFOLIO>},
    };
    return views;
}

} // namespace corvalith::ui
