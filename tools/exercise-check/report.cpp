/*
 * Works out from a `Run` what the report formats share: the counts and score, the closing line,
 * the marks of hidden cases and the folding of repeated failures. The run itself is only read. The
 * vector made by `first_of_each_mistake` is handed on to `same_elsewhere`, and both use the
 * indexes of `run.results`, so it must come from the same run.
 */
#include "report.h"

#include <csignal>
#include <cstring>
#include <map>
#include <sstream>

namespace check {

Tally tally(const Run &run)
{
	Tally counts;
	for (const auto &result : run.results) {
		const Verdict &verdict = result.verdict;
		// Added whatever the verdict: cases of 2, 1 and 1 points, of which the first passed, the
		// second failed and the third was not run, score 2 of 4.
		counts.max_score += result.test->points;
		if (verdict.passed()) {
			++counts.passed;
			counts.score += result.test->points;
		} else if (verdict.kind == Kind::not_run) {
			++counts.not_run;
		} else {
			++counts.failed;
		}
	}
	return counts;
}

// With every part present: "interrupted by SIGINT: 3 passed, 1 failed, 2 not run; score 4 of 8".
std::string closing_line(const Run &run)
{
	Tally counts = tally(run);
	std::string line =
	    std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) + " failed";
	if (counts.not_run > 0)
		line += ", " + std::to_string(counts.not_run) + " not run";
	if (run.points_given) {
		// A stream writes a score of 2 as "2", where std::to_string would give "2.000000".
		std::ostringstream score;
		score << "; score " << counts.score << " of " << counts.max_score;
		line += score.str();
	}
	if (run.interrupted != 0) {
		// The name comes without its "SIG", and is null for a number that has none.
		const char *name = sigabbrev_np(run.interrupted);
		line = "interrupted by " + (name ? "SIG" + std::string(name) : "a signal") + ": " +
		       line;
	}
	return line;
}

std::string unsandboxed_line(const Run &run)
{
	return run.unsandboxed ? "unsandboxed: the cases ran with all the rights of the user who "
	                         "ran the checker (--no-sandbox)"
	                       : "";
}

bool held_back(const Run &run, const CaseResult &result)
{
	return !run.show_hidden && result.test->visibility != dialogue::Visibility::visible;
}

std::string hidden_mark(const CaseResult &result)
{
	std::ostringstream mark;
	switch (result.test->visibility) {
	case dialogue::Visibility::visible:
		return {};
	case dialogue::Visibility::hidden:
		mark << "hidden";
		break;
	case dialogue::Visibility::after_due_date:
		mark << "hidden until the due date";
		break;
	case dialogue::Visibility::after_published:
		mark << "hidden until the grades are published";
		break;
	}
	mark << ", " << result.test->points << (result.test->points == 1 ? " point" : " points");
	return mark.str();
}

// Failures with the keys a, b, a give 0, 1, 0: the third points back to the first.
std::vector<std::size_t> first_of_each_mistake(const Run &run)
{
	std::vector<std::size_t> first(run.results.size());
	std::map<std::string, std::size_t> seen;
	for (std::size_t i = 0; i < run.results.size(); ++i) {
		const Verdict &verdict = run.results[i].verdict;
		first[i] = i;
		// A failure held back never enters `seen`, so the line under a visible failure cannot name
		// a hidden case as making the same mistake.
		if (verdict.passed() || verdict.kind == Kind::not_run || run.verbose ||
		    held_back(run, run.results[i]))
			continue;
		// emplace leaves an earlier entry as it is and returns it, so the first index stored for a
		// key stands.
		first[i] = seen.emplace(verdict.key, i).first->second;
	}
	return first;
}

const char *sameness(const Verdict &verdict)
{
	return verdict.hint.empty() ? "difference" : "hint";
}

std::string same_elsewhere(const Run &run, const std::vector<std::size_t> &first, std::size_t index)
{
	// Names listed before the rest are counted.
	constexpr std::size_t names_max = 10;
	std::vector<std::string> names;
	for (std::size_t k = index + 1; k < run.results.size(); ++k)
		if (first[k] == index && k != index)
			names.push_back(run.results[k].test->name);
	if (names.empty())
		return {};
	std::string line = std::string("the same ") + sameness(run.results[index].verdict) +
	                   " in " + std::to_string(names.size()) +
	                   (names.size() == 1 ? " more case: " : " more cases: ");
	// The count above covers all the names: with 12, the line says "in 12 more cases", lists ten
	// and ends with "and 2 more".
	for (std::size_t k = 0; k < names.size() && k < names_max; ++k)
		line += (k ? ", " : "") + names[k];
	if (names.size() > names_max)
		line += " and " + std::to_string(names.size() - names_max) + " more";
	return line + " (--verbose shows each)";
}

} // namespace check
