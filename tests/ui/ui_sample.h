#pragma once

#include <QLabel>
#include <QWidget>

#include "common/doc.h"
#include "engine/dcma14.h"
#include "engine/parser.h"
#include "engine/schedule_quality.h"
#include "engine/statistics.h"
#include "test_paths.h"

// The sample schedule's DCMA, Schedule Quality and statistics records, computed once per test program.
struct SampleResults {
    corvalith::Doc dcma;
    corvalith::Doc sq;
    corvalith::Doc stats;
};

inline const SampleResults& sample_results()
{
    static const SampleResults results = [] {
        corvalith::engine::WarningSink warnings;
        const auto reader = corvalith::engine::parse_xer(CORVALITH_SOURCE_DIR "/examples/sample-project.xer", warnings);
        return SampleResults{corvalith::engine::DCMA14Engine(reader, warnings).run(),
                             corvalith::engine::ScheduleQualityEngine(reader).run(),
                             corvalith::engine::compute_statistics(reader)};
    }();
    return results;
}

// Text of the child label with that object name ("<missing>" when there is none).
inline QString label_text(const QWidget& parent, const char* name)
{
    const auto* label = parent.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing>");
}
