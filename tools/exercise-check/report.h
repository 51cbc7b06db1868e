// The report of a run of a table, in each of its formats: one writer per
// format, behind one interface.
#pragma once

#include "table.h"
#include "verdict.h"

#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace check {

struct CaseResult {
	const dialogue::Case *test = nullptr;
	Verdict verdict;
};

struct Run {
	std::string program;
	std::string command; // as the report names it
	std::vector<CaseResult> results;
	std::time_t started = 0;
	double seconds = 0;  // real time of the whole run
	int interrupted = 0; // the signal that stopped it
	bool verbose = false;
	bool show_hidden = false;  // the teacher's report: every case's details
	bool points_given = false; // some case has points other than 1
	bool unsandboxed = false;  // --no-sandbox
};

class ReportWriter {
public:
	virtual ~ReportWriter() = default;
	virtual std::string write(const Run &run) const = 0;
};

// The report for a person (and a student): a line for each case, the
// details of each failure but a hidden one's, the same failures folded
// unless verbose.
std::unique_ptr<ReportWriter> text_report();
// TAP version 13, for prove and CI systems.
std::unique_ptr<ReportWriter> tap_report();
// JUnit XML.
std::unique_ptr<ReportWriter> junit_report();
// The results as graders' autograders read them: score, max_score, and
// for each case its name, score, max_score, status, output and visibility.
std::unique_ptr<ReportWriter> json_report();
// The same for a check that could not be made, or has not ended yet: a
// score of 0, and why; `max_score` is left out where it is below 0, as
// when no case is known.
std::string json_failure(const std::string &reason, double max_score);

// What the formats share.
struct Tally {
	std::size_t passed = 0;
	std::size_t failed = 0;
	std::size_t not_run = 0;
	double score = 0;
	double max_score = 0;
};
Tally tally(const Run &run);
// "14 passed, 0 failed", with what was not run and the score where they
// matter.
std::string closing_line(const Run &run);

// The first line of every report of a run whose cases ran unsandboxed,
// without its newline; empty for one that ran sandboxed.
std::string unsandboxed_line(const Run &run);
// Whether the report keeps a case's details back, its name, points and
// verdict alone shown: a case that is not visible, in a student's report.
bool held_back(const Run &run, const CaseResult &result);
// How the report marks a case that is not visible: "hidden, 2 points".
std::string hidden_mark(const CaseResult &result);
// What stands for the details held back.
constexpr const char *held_back_details =
    "(a hidden case: its input, output and difference are not shown)";

// For each failure, the first failure with the same key, or its own index;
// passes, and failures held back, get their own index.
std::vector<std::size_t> first_of_each_mistake(const Run &run);
// Two failures are the same by their hint, or else by their difference:
// "hint" or "difference".
const char *sameness(const Verdict &verdict);
// Under the first failure of a mistake, the cases that make it too: "the
// same difference in 2 more cases: a, b (--verbose shows each)", or
// nothing.
std::string same_elsewhere(const Run &run, const std::vector<std::size_t> &first,
                           std::size_t index);

// Keeps a report under a megabyte whatever the programs wrote: once this
// much is written, the details of further failures are left out.
constexpr std::size_t report_details_max = std::size_t{512} << 10;

} // namespace check
