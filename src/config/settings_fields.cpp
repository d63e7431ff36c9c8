/*
 * Defines the editor's field rows for the `dcma`, `sq` and `manpower` threshold groups and the
 * `dcma_weights` group, and converts values between their stored and shown forms. Each row gives
 * the stored key, label, kind, input range, step, suffix and tooltip. The editor reads a stored
 * value through shown_value and writes the edited one back through stored_value, so a PCT row is a
 * fraction on disk and a percent on screen. weight_of reads one weight, with 1.0 as the fallback.
 */
#include "config/settings_fields.h"

#include <cmath>
#include <string>
#include <utility>

#include "common/numbers.h"

namespace corvalith::config {

// Check #12 has no threshold row here, while #6 and #8 each have two: a day limit and a maximum
// percent.
const std::vector<SettingsField> DCMA_FIELDS = {
    {"logic_pct", "#1 Missing Logic", FieldKind::PCT, 0, 100, 0.5, "%",
     "Max % of activities allowed to have a missing predecessor or successor."},
    {"lead_pct", "#2 Leads (Negative Lag)", FieldKind::PCT, 0, 100, 0.5, "%",
     "Max % of relationships allowed to have negative lag. DCMA: 0%."},
    {"lag_pct", "#3 Lags", FieldKind::PCT, 0, 100, 0.5, "%", "Max % of relationships allowed to have positive lag."},
    {"fs_pct", "#4 Relationship Types (FS)", FieldKind::PCT, 0, 100, 0.5, "%",
     "Min % of relationships that must be Finish-to-Start."},
    {"constraint_pct", "#5 Hard Constraints", FieldKind::PCT, 0, 100, 0.5, "%",
     "Max % of activities allowed to have mandatory constraints."},
    {"high_float_days", "#6 High Float — days", FieldKind::DAYS, 1, 365, 1, " days",
     "Activities with total float greater than this are considered high-float."},
    {"high_float_pct", "#6 High Float — max %", FieldKind::PCT, 0, 100, 0.5, "%",
     "Max % of activities allowed to be high-float."},
    {"neg_float_pct", "#7 Negative Float", FieldKind::PCT, 0, 100, 0.5, "%",
     "Max % of activities allowed to have negative float. DCMA: 0%."},
    {"high_dur_days", "#8 High Duration — days", FieldKind::DAYS, 1, 365, 1, " days",
     "Activities with duration greater than this are considered high-duration."},
    {"high_dur_pct", "#8 High Duration — max %", FieldKind::PCT, 0, 100, 0.5, "%",
     "Max % of activities allowed to be high-duration."},
    {"invalid_dates_pct", "#9 Invalid Dates", FieldKind::PCT, 0, 100, 0.5, "%",
     "Max % of activities allowed to have invalid actual/forecast dates."},
    {"resource_pct", "#10 Resource Loading", FieldKind::PCT, 0, 100, 0.5, "%",
     "Max % of incomplete activities allowed to have no resource/cost assignment."},
    {"slippage_pct", "#11 Slippage", FieldKind::PCT, 0, 100, 0.5, "%",
     "Max % of activities allowed to slip past their target finish."},
    {"cpli_min", "#13 CPLI — minimum", FieldKind::RATIO, 0, 5, 0.01, "",
     "Minimum acceptable Critical Path Length Index."},
    {"bei_min", "#14 BEI — minimum", FieldKind::RATIO, 0, 5, 0.01, "", "Minimum acceptable Baseline Execution Index."},
};

// The two INT rows are predecessor counts, so stored_value writes them as whole numbers.
const std::vector<SettingsField> SQ_FIELDS = {
    {"missing_logic_pct", "SQ-1 Missing Logic — max %", FieldKind::PCT, 0, 100, 0.5, "%",
     "Max % of activities allowed to have a missing predecessor or successor."},
    {"logic_density_min", "SQ-2 Logic Density — min preds/activity", FieldKind::RATIO, 0, 20, 0.1, "",
     "Minimum acceptable average predecessor count per activity."},
    {"logic_density_max", "SQ-2 Logic Density — flag if preds >", FieldKind::INT, 1, 50, 1, "",
     "Activities with predecessor count above this are flagged as over-linked."},
    {"critical_pct_min", "SQ-3 Critical Activity % — min", FieldKind::PCT, 0, 100, 0.5, "%",
     "Minimum % of activities that should be on the critical path."},
    {"critical_pct_max", "SQ-3 Critical Activity % — max", FieldKind::PCT, 0, 100, 0.5, "%",
     "Maximum % of activities that should be on the critical path."},
    {"constraint_pct", "SQ-4 Hard Constraints — max %", FieldKind::PCT, 0, 100, 0.5, "%",
     "Max % of activities allowed to have hard constraints (mirrors DCMA #5)."},
    {"insufficient_detail_pct", "SQ-6 Insufficient Detail — max %", FieldKind::PCT, 0, 100, 0.5, "%",
     "Activities exceeding this fraction of total project duration are flagged."},
    {"lag_pct", "SQ-7 Lags — max %", FieldKind::PCT, 0, 100, 0.5, "%",
     "Max % of relationships allowed to have positive lag (mirrors DCMA #3)."},
    {"merge_hotspot_preds", "SQ-9 Merge Hotspot — flag if preds ≥", FieldKind::INT, 2, 50, 1, "",
     "Activities with predecessor count at or above this are merge hotspots."},
};

// max_crew may be 0 because 0 turns the overload check off, while overload_min_days starts at 1.
const std::vector<SettingsField> MANPOWER_FIELDS = {
    {"spike_ratio", "Spike: peak vs local average", FieldKind::RATIO, 1.0, 10.0, 0.1, "x",
     "Flag a day as a spike when manpower exceeds the rolling average by this multiple."},
    {"spike_window", "Spike: rolling window (days)", FieldKind::INT, 2, 60, 1, " days",
     "How many days of history feed the rolling-average baseline."},
    {"drop_pct", "Drop: day-over-day cliff", FieldKind::PCT, 0, 100, 1, "%",
     "Flag when manpower falls by this percent from the previous day."},
    {"min_drop_baseline", "Drop: minimum baseline crew", FieldKind::INT, 0, 200, 1, "",
     "Ignore drops when the previous day had fewer workers than this."},
    {"max_crew", "Overload: site capacity (0 = off)", FieldKind::INT, 0, 5000, 1, "",
     "If > 0, flag sustained stretches above this crew size."},
    {"overload_min_days", "Overload: minimum consecutive days", FieldKind::INT, 1, 60, 1, " days",
     "Require this many consecutive days over capacity before flagging."},
    {"gap_min_days", "Gap: min zero-labor days to flag", FieldKind::INT, 1, 60, 1, " days",
     "Stretches of zero labor mid-project that exceed this length are flagged as gaps."},
};

namespace {

// SettingsField holds raw const char* pointers, so the keys, labels and tooltips live in
// function-local statics that are built once and never changed afterwards. This keeps every c_str
// pointer valid for the program's lifetime.
std::vector<SettingsField> weight_fields()
{
    // The rows point into these texts, which live as long as the table.
    static const std::vector<std::pair<std::string, std::string>> texts = [] {
        std::vector<std::pair<std::string, std::string>> rows;
        for (int check = 1; check <= 14; ++check)
            rows.emplace_back("DCMA #" + std::to_string(check) + " weight",
                              "Scoring weight applied to DCMA check #" + std::to_string(check) +
                                  ". 1.0 = standard, 0 = check ignored in score, 2.0 = double importance.");
        return rows;
    }();
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> numbers;
        for (int check = 1; check <= 14; ++check)
            numbers.push_back(std::to_string(check));
        return numbers;
    }();
    std::vector<SettingsField> rows;
    // Index i pairs key "i+1" with that check's texts: i = 0 gives key "1", label "DCMA #1
    // weight", RATIO 0 to 10, step 0.1.
    for (std::size_t i = 0; i < keys.size(); ++i)
        rows.push_back(
            {keys[i].c_str(), texts[i].first.c_str(), FieldKind::RATIO, 0, 10, 0.1, "", texts[i].second.c_str()});
    return rows;
}

} // namespace

const std::vector<SettingsField> WEIGHT_FIELDS = weight_fields();

double weight_of(const Doc& weights, int check)
{
    // The isfinite test also turns a stored NaN or infinity into 1.0, so a score is never
    // multiplied by a non-finite weight.
    const double weight = number_or(member(weights, std::to_string(check).c_str()), 1.0);
    return std::isfinite(weight) ? weight : 1.0;
}

int field_decimals(FieldKind kind)
{
    // Every enumerator is listed and there is no default, so a compiler's switch warning flags a
    // new kind; INT leaves the switch and returns 0.
    switch (kind) {
    case FieldKind::PCT:
    case FieldKind::DAYS:
        return 1;
    case FieldKind::RATIO:
        return 2;
    case FieldKind::INT:
        break;
    }
    return 0;
}

double shown_value(FieldKind kind, const Doc& stored)
{
    double value = 0.0;
    // Numeric text is accepted through parse_number, so "0.05" reads as 0.05. A boolean, null,
    // unparsable text or non-finite value shows 0. For PCT the fraction is scaled: a stored 0.05
    // shows as 5.
    if (stored.is_number())
        value = stored.get<double>();
    else if (!stored.is_string() || !parse_number(stored.get<std::string>(), value))
        value = 0.0;
    if (!std::isfinite(value))
        value = 0.0;
    return kind == FieldKind::PCT ? value * 100.0 : value;
}

Doc stored_value(FieldKind kind, double shown)
{
    // This is the inverse of shown_value. A PCT input of 33.33 stores round_half_even(0.3333, 4) =
    // 0.3333; rounding to four decimals drops the binary noise of the division.
    switch (kind) {
    case FieldKind::PCT:
        return round_half_even(shown / 100.0, 4);
    case FieldKind::DAYS:
    case FieldKind::RATIO:
        return shown;
    case FieldKind::INT:
        break;
    }
    // llround rounds halves away from zero, so 2.5 stores 3 and -2.5 stores -3. The 64-bit integer
    // makes the JSON hold 3, not 3.0.
    return static_cast<std::int64_t>(std::llround(shown));
}

} // namespace corvalith::config
