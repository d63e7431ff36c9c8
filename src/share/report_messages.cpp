/*
 * Builds the Slack and e-mail texts from the dcma and sq records of an analysis bundle, using
 * three small readers that each fall back to a fixed value. It also splits a typed recipient line
 * into addresses.
 */
#include "share/report_messages.h"

#include "common/numbers.h"
#include "common/text.h"

namespace corvalith::share {
namespace {

std::string text_or(const Doc& record, const char* key, const std::string& stand_in)
{
    const Doc& value = member(record, key);
    return value.is_string() && !value.get_ref<const std::string&>().empty() ? value.get<std::string>() : stand_in;
}

// Whole percent, half to even; 0 when the analysis has no score.
std::string whole(const Doc& record, const char* key)
{
    const Doc& value = member(record, key);
    return fixed(value.is_number() ? value.get<double>() : 0.0, 0);
}

// Only an integer value is printed. A floating value such as 3.0, or any other kind of value,
// prints "0".
std::string count(const Doc& record, const char* key)
{
    const Doc& value = member(record, key);
    return value.is_number_integer() ? std::to_string(value.get<std::int64_t>()) : "0";
}

} // namespace

std::filesystem::path shared_pdf_path()
{
    return std::filesystem::temp_directory_path() / SHARED_PDF_NAME;
}

std::string slack_message(const Doc& results)
{
    const Doc& dcma = member(results, "dcma");
    const Doc& sq = member(results, "sq");
    return "*Schedule report:* " + text_or(dcma, "project_name", "Unknown") + "\n" +
           "Data date: " + text_or(dcma, "data_date", "-") + "\n" + "DCMA: " + whole(dcma, "health_score") +
           "%   SQ: " + whole(sq, "quality_score") + "%";
}

std::string slack_attachment_note(const std::string& pdf_path)
{
    return "PDF generated at: " + pdf_path;
}

std::string email_subject(const Doc& results)
{
    const Doc& dcma = member(results, "dcma");
    return "Corvalith: " + text_or(dcma, "project_name", "Schedule") + " - " + text_or(dcma, "data_date", "");
}

std::string email_body(const Doc& results)
{
    const Doc& dcma = member(results, "dcma");
    const Doc& sq = member(results, "sq");
    return "Project: " + text_or(dcma, "project_name", "Unknown") + "\n" +
           "Data date: " + text_or(dcma, "data_date", "-") + "\n" + "\n" +
           "DCMA 14-Point: " + whole(dcma, "health_score") + "%  (" + count(dcma, "passed") + " pass / " +
           count(dcma, "failed") + " fail)\n" + "Schedule Quality: " + whole(sq, "quality_score") + "%\n" + "\n" +
           "Full report attached.";
}

// Traced on "a@x, ,b@y,": the parts are "a@x", "", "b@y" and an empty tail after the last comma.
// The two empty ones are dropped, leaving two addresses. An empty text gives no addresses.
std::vector<std::string> split_recipients(std::string_view text)
{
    std::vector<std::string> recipients;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view part = trim_blanks(text.substr(0, comma));
        if (!part.empty())
            recipients.emplace_back(part);
        // The last part has already been trimmed and kept before this check, so text after the
        // final comma is never lost.
        if (comma == std::string_view::npos)
            return recipients;
        text.remove_prefix(comma + 1);
    }
}

} // namespace corvalith::share
