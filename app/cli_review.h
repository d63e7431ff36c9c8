#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "common/doc.h"

namespace corvalith::cli {

class Leftovers;

// The status of `review` when every file was analysed and some file fails the gate.
inline constexpr int EXIT_GATE_FAILED = 3;

// The columns of the review summary, in order: the keys of each row of summary.json and the header of summary.csv.
inline constexpr const char* REVIEW_COLUMNS[] = {"file",     "project",       "data_date", "finish", "dcma_score",
                                                 "sq_score", "failed_checks", "warnings",  "gate",   "error"};

// The schedules a review covers: each argument in order; a folder stands for its own .xer and .xml files (any letter
// case, sub-folders not searched) sorted by their path text; anything else stays as given, so a missing file is
// listed with its error. Throws UserError when a folder cannot be listed.
std::vector<std::filesystem::path> review_paths(const std::vector<std::string>& arguments);

// The name each schedule's outputs take in the output folder, by position: the file's name less its extension, and
// for a name already taken (letter case ignored) the first free of NAME-2, NAME-3, ...
std::vector<std::string> review_names(const std::vector<std::filesystem::path>& paths);

// summary.csv of the rows: a header of REVIEW_COLUMNS, one line per row, nulls empty, text quoted when it holds a
// comma, a quote or a line break.
std::string review_csv(const Doc& rows);

// corvalith-cli review DIR|FILE... --out DIR [--settings F | --profile NAME] [--gate EXPR] [--pdf] [--xlsx]
// [--jobs N] [--project SHORT_NAME]: analyses every schedule, N at a time, and writes into DIR NAME.analysis.json
// (the document `analyze` prints), NAME.pdf and NAME.xlsx on request, summary.csv and summary.json; prints the
// summary rows and "[done/total] file" on `err` as each file is done. Returns EXIT_USER_ERROR when some file could
// not be analysed, else EXIT_GATE_FAILED when some file fails the gate, else EXIT_OK.
int command_review(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Leftovers& leftovers);

} // namespace corvalith::cli
