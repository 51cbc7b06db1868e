// The results as autograders read them (Gradescope's results.json, which
// others read too): the score and the most it could be, and for each case
// its name, score, max_score, status, output and visibility, which the
// grader goes by in showing it.
#include "report.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace check {

namespace {

using nlohmann::ordered_json;

// A whole number of points is written as one.
ordered_json points(double value)
{
	if (value == std::floor(value) && std::fabs(value) < 1e15)
		return static_cast<long long>(value);
	return value;
}

class JsonReport : public ReportWriter {
public:
	std::string write(const Run &run) const override
	{
		Tally counts = tally(run);
		ordered_json tests = ordered_json::array();
		std::size_t written = 0;
		for (const auto &result : run.results) {
			const Verdict &verdict = result.verdict;
			std::string output;
			if (!verdict.passed()) {
				output = verdict.summary + "\n" + verdict.details;
				if (!verdict.hint.empty())
					output += "hint: " + verdict.hint + "\n";
				if (held_back(run, result))
					output = verdict.summary + "\n" + held_back_details + "\n";
				if (written > report_details_max)
					output = verdict.summary +
					         "\n(details left out: the report is at its "
					         "size limit)\n";
				written += output.size();
			}
			ordered_json test;
			test["name"] = result.test->name;
			test["score"] = points(verdict.passed() ? result.test->points : 0);
			test["max_score"] = points(result.test->points);
			test["status"] = verdict.passed() ? "passed" : "failed";
			test["output"] = output;
			test["visibility"] = dialogue::visibility_name(result.test->visibility);
			tests.push_back(std::move(test));
		}
		ordered_json results;
		results["score"] = points(counts.score);
		results["max_score"] = points(counts.max_score);
		results["execution_time"] = std::round(run.seconds * 1000) / 1000;
		results["output"] = run.unsandboxed
		                        ? unsandboxed_line(run) + "\n" + closing_line(run)
		                        : closing_line(run);
		results["tests"] = std::move(tests);
		return results.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
	}
};

} // namespace

std::string json_failure(const std::string &reason, double max_score)
{
	ordered_json results;
	results["score"] = 0;
	if (max_score >= 0)
		results["max_score"] = points(max_score);
	results["execution_time"] = 0;
	results["output"] = reason;
	results["tests"] = ordered_json::array();
	return results.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

std::unique_ptr<ReportWriter> json_report()
{
	return std::make_unique<JsonReport>();
}

} // namespace check
