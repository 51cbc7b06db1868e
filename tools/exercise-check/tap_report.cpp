// TAP version 13: a plan, a line for each case, the details of a failure
// as diagnostics.
#include "difference.h"
#include "report.h"

#include <csignal>
#include <cstring>

namespace check {

namespace {

// A test line's description holds no newline, and a # in it would begin
// a directive.
std::string description(const std::string &text)
{
	std::string out;
	// The escaping comes first, so the backslash added before a # does not itself go through
	// escape.
	for (char c : escape(text))
		out += c == '#' ? std::string("\\#") : std::string(1, c);
	return out;
}

// Puts "#   " before each line, so that no line of a program's output can pass for a test line.
// "a\n\nb" gives three lines, a newline at the end adds none, and empty text gives nothing.
std::string diagnostics(const std::string &text)
{
	std::string out;
	std::size_t start = 0;
	while (start < text.size()) {
		std::size_t end = text.find('\n', start);
		end = end == std::string::npos ? text.size() : end;
		out += "#   " + text.substr(start, end - start) + "\n";
		start = end + 1;
	}
	return out;
}

class TapReport : public ReportWriter {
public:
	std::string write(const Run &run) const override
	{
		std::vector<std::size_t> first = first_of_each_mistake(run);
		// The version line must come first.
		std::string report = "TAP version 13\n";
		if (run.unsandboxed)
			report += "# " + unsandboxed_line(run) + "\n";
		// The plan holds because the loop writes one numbered test line for each result, even for
		// a case that was not run.
		report += "1.." + std::to_string(run.results.size()) + "\n";
		for (std::size_t i = 0; i < run.results.size(); ++i) {
			const CaseResult &result = run.results[i];
			const Verdict &verdict = result.verdict;
			std::string number = std::to_string(i + 1);
			std::string name = description(result.test->name);
			if (std::string mark = hidden_mark(result); !mark.empty())
				name += " (" + description(mark) + ")";
			if (verdict.passed()) {
				report += "ok " + number + " - " + name + "\n";
				continue;
			}
			report +=
			    "not ok " + number + " - " + name + ": " + description(verdict.summary);
			// With first[2] == 0, test 3 names the case of test 1 instead of repeating its
			// details.
			if (first[i] != i) {
				report += std::string(" (the same ") + sameness(verdict) + " as " +
				          description(run.results[first[i]].test->name) + ")\n";
				continue;
			}
			// The test line stays open until here so that the reference above can still join it.
			report += "\n";
			if (verdict.kind == Kind::not_run || held_back(run, result))
				continue;
			// Checked before the details are added, so one case's details can run past the limit;
			// later test lines still follow.
			if (report.size() > report_details_max) {
				report += diagnostics(
				    "(details left out: the report is at its size limit)");
				continue;
			}
			report += diagnostics(verdict.details);
			if (!verdict.hint.empty())
				report += diagnostics("hint: " + verdict.hint);
			std::string others = same_elsewhere(run, first, i);
			if (!others.empty())
				report += diagnostics(others);
		}
		report += "# " + closing_line(run) + "\n";
		if (run.interrupted != 0) {
			// The name comes without its SIG, as INT for SIGINT, and is null for an unknown signal
			// number.
			const char *name = sigabbrev_np(run.interrupted);
			report += "Bail out! interrupted by " +
			          (name ? "SIG" + std::string(name) : std::string("a signal")) +
			          "\n";
		}
		return report;
	}
};

} // namespace

std::unique_ptr<ReportWriter> tap_report()
{
	return std::make_unique<TapReport>();
}

} // namespace check
