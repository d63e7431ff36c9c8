#pragma once

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include "common/doc.h"
#include "engine/dcma14.h"
#include "engine/parser.h"
#include "engine/schedule_quality.h"
#include "engine/statistics.h"
#include "test_paths.h"

#include <gtest/gtest.h>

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

// Writes the sample schedule without its first relationship to `path` and returns `path`: an update whose stored
// dates no longer follow from its logic, with one relationship removed since the sample.
inline QString sample_without_first_link(const QString& path)
{
    QFile in(QStringLiteral(CORVALITH_SOURCE_DIR "/examples/sample-project.xer"));
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(in.readAll()).split('\n');
    const qsizetype table = lines.indexOf(QRegularExpression("^%T\tTASKPRED\\s*$"));
    EXPECT_GE(table, 0);
    EXPECT_TRUE(lines.value(table + 2).startsWith("%R\t"));
    lines.removeAt(table + 2);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(lines.join('\n').toUtf8());
    return path;
}
