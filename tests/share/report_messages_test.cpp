// The texts a shared report travels with, and their stand-ins when the analysis lacks a name, a date or a score.
#include <gtest/gtest.h>

#include "common/doc.h"
#include "share/report_messages.h"

using namespace corvalith;
using namespace corvalith::share;

TEST(ReportMessages, ReadTheScoresAndStandInForWhatIsMissing)
{
    // Each case holds one results document and the three texts expected from it, so one loop
    // checks the Slack text, the subject and the body together.
    struct Case {
        const char* what;
        Doc results;
        std::string slack, subject, body;
    };
    // The first case pins the rounding: a DCMA score of 62.5 shows as 62% and an SQ score of 33.5
    // as 34%, each going to the even neighbour. The last two cases show that a missing record, an
    // empty name and a null date all fall back to Unknown in the texts, Schedule in the subject,
    // and - for the date, or nothing in the subject.
    const Case cases[] = {
        {"a whole analysis, scores rounded half to even",
         {{"dcma",
           {{"project_name", "North Yard"},
            {"data_date", "2026-03-02"},
            {"health_score", 62.5},
            {"passed", 9},
            {"failed", 5}}},
          {"sq", {{"quality_score", 33.5}}}},
         "*Schedule report:* North Yard\nData date: 2026-03-02\nDCMA: 62%   SQ: 34%",
         "Corvalith: North Yard - 2026-03-02",
         "Project: North Yard\nData date: 2026-03-02\n\nDCMA 14-Point: 62%  (9 pass / 5 fail)\n"
         "Schedule Quality: 34%\n\nFull report attached."},
        {"no records at all", Doc::object(), "*Schedule report:* Unknown\nData date: -\nDCMA: 0%   SQ: 0%",
         "Corvalith: Schedule - ",
         "Project: Unknown\nData date: -\n\nDCMA 14-Point: 0%  (0 pass / 0 fail)\nSchedule Quality: 0%\n\n"
         "Full report attached."},
        {"empty name, null date",
         {{"dcma", {{"project_name", ""}, {"data_date", nullptr}}}},
         "*Schedule report:* Unknown\nData date: -\nDCMA: 0%   SQ: 0%",
         "Corvalith: Schedule - ",
         "Project: Unknown\nData date: -\n\nDCMA 14-Point: 0%  (0 pass / 0 fail)\nSchedule Quality: 0%\n\n"
         "Full report attached."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(slack_message(c.results), c.slack);
        EXPECT_EQ(email_subject(c.results), c.subject);
        EXPECT_EQ(email_body(c.results), c.body);
    }
    EXPECT_EQ(slack_attachment_note("/tmp/Corvalith_share.pdf"), "PDF generated at: /tmp/Corvalith_share.pdf");
}

TEST(ReportMessages, RecipientsAreSplitAtCommasAndTrimmed)
{
    // Empty pieces, as at ",," and after the trailing comma, are dropped, and spaces around each
    // address are trimmed.
    EXPECT_EQ(split_recipients(" a@example.com,b@example.com ,, c@example.com,"),
              (std::vector<std::string>{"a@example.com", "b@example.com", "c@example.com"}));
    // Pieces made only of spaces or a tab count as empty, so this list yields no recipients rather
    // than blank ones.
    EXPECT_EQ(split_recipients(" , ,\t"), std::vector<std::string>{});
    EXPECT_EQ(split_recipients(""), std::vector<std::string>{});
}
