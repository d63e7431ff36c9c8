// The whole analysis run on every real P6 export: a complete bundle, and a look-ahead window that merges over it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../doc_keys.h"
#include "../real_fixtures.h"
#include "engine/analysis.h"
#include "engine/diagnostics.h"
#include "engine/lookahead.h"

using namespace corvalith;
using namespace corvalith::engine;

TEST(BundleOnRealFiles, EveryFileGivesACompleteBundleAndAWindow)
{
    SKIP_WITHOUT_REAL_FIXTURES();
    // Order matters: keys_of gives keys in bundle order and the comparison is of whole vectors.
    const std::vector<std::string> bundle_keys = {"dcma", "sq",  "stats", "phase",   "manpower",
                                                  "cost", "gao", "path",  "warnings"};
    for (const auto& path : real_xer_files()) {
        SCOPED_TRACE(path.filename().string());
        const AnalysisRun run = run_analysis(path, Doc());
        const Doc& bundle = run.bundle;
        ASSERT_EQ(keys_of(bundle), bundle_keys);
        EXPECT_EQ(bundle["path"], path.string());
        EXPECT_EQ(bundle["dcma"]["checks"].size(), 14u);
        EXPECT_EQ(bundle["sq"]["checks"].size(), 9u);
        EXPECT_EQ(keys_of(bundle["phase"]), (std::vector<std::string>{"month", "quarter"}));
        EXPECT_EQ(bundle["phase"]["quarter"]["granularity"], "quarter");
        EXPECT_EQ(bundle["dcma"]["activity_count"], run.reader.activities().size());
        EXPECT_TRUE(bundle["warnings"].is_array());

        WarningSink window_warnings;
        // The window keeps the whole-file activity total, while its DCMA run counts only the
        // activities inside the window.
        const Doc merged = merge_lookahead(bundle, apply_lookahead(run.reader, Doc(), 90, window_warnings));
        EXPECT_EQ(merged["activity_count_total"], run.reader.activities().size());
        EXPECT_LE(merged["activity_count_window"].get<std::size_t>(), run.reader.activities().size());
        EXPECT_EQ(merged["dcma"]["activity_count"], merged["activity_count_window"]);
        // Phase and cost pass through the merge unchanged from the full bundle.
        EXPECT_EQ(merged["phase"], bundle["phase"]);
        EXPECT_EQ(merged["cost"], bundle["cost"]);
    }
}

TEST(BundleOnRealFiles, AMissingFileFailsTheRunWithoutABundle)
{
    // Failure surfaces only as an exception, so neither an AnalysisRun nor a bundle is returned.
    EXPECT_THROW(run_analysis("/nonexistent/schedule.xer", Doc()), std::exception);
}
