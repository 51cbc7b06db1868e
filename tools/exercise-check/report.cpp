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

std::string closing_line(const Run &run)
{
	Tally counts = tally(run);
	std::string line =
	    std::to_string(counts.passed) + " passed, " + std::to_string(counts.failed) + " failed";
	if (counts.not_run > 0)
		line += ", " + std::to_string(counts.not_run) + " not run";
	if (run.points_given) {
		std::ostringstream score;
		score << "; score " << counts.score << " of " << counts.max_score;
		line += score.str();
	}
	if (run.interrupted != 0) {
		const char *name = sigabbrev_np(run.interrupted);
		line = "interrupted by " + (name ? "SIG" + std::string(name) : "a signal") + ": " +
		       line;
	}
	return line;
}

std::vector<std::size_t> first_of_each_mistake(const Run &run)
{
	std::vector<std::size_t> first(run.results.size());
	std::map<std::string, std::size_t> seen;
	for (std::size_t i = 0; i < run.results.size(); ++i) {
		const Verdict &verdict = run.results[i].verdict;
		first[i] = i;
		if (verdict.passed() || verdict.kind == Kind::not_run || run.verbose)
			continue;
		first[i] = seen.emplace(verdict.key, i).first->second;
	}
	return first;
}

} // namespace check
