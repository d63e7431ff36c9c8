// Feeds arbitrary bytes through the one JSON reader every settings, notes, inputs and snapshot file goes through,
// then through what reads each kind of document: the risk inputs and register, the settings merge, the snapshot
// records and the writer that puts a document back into a file. Text that is not a document is refused with a
// JsonError, and a value of the wrong kind with a UserError: both are correct answers, not findings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/doc.h"
#include "common/errors.h"
#include "config/settings_files.h"
#include "config/snapshots.h"
#include "risk/models.h"
#include "risk/risk_inputs.h"

#include "fuzz_touch.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace corvalith;
    Doc doc;
    try {
        doc = parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const JsonError&) {
        return 0;
    }
    std::size_t total = dump_json(doc, 2, true).size() + dump_json(doc, -1, false).size();

    risk::AnalysisConfig config;
    risk::apply_risk_inputs(doc, config);
    for (const risk::RiskEntry& entry : config.risks) {
        try {
            const risk::Risk risk = risk::risk_of(entry);
            total += touch(risk.probability) + touch(risk.impact_max_days) + risk.activity_ids.size();
        } catch (const UserError&) {
            ++total;
        }
    }
    total += config.correlation_groups.size();

    total += dump_json(config::detail::merge_defaults(doc), -1).size();
    if (doc.is_object())
        total += dump_json(config::snapshots_to_analyses({doc}).front(), -1).size();
    return total == static_cast<std::size_t>(-1) ? 1 : 0;
}
