// The page's Check, in the checker's own code (tools/exercise-check/, built
// for the page by the page's compiler): what to run for each case of a
// table, and the verdicts on how the runs went.  Both ways the data is a
// list of fields, each its length in decimal, a newline, then that many
// bytes; judge.mjs writes and reads them.
//
// Standard input: "cases", then the table's text.  Standard output: for
// each case in order its name, its input, and the bounds it runs within
// through pipes (seconds of real time, bytes of standard output, bytes of
// standard error).
//
// Standard input: "verdicts", the table's text, then for each case in
// order how its run ended (exited, trapped, timed_out, output_over_limit,
// error_over_limit), its exit status or its fault (engine/worker.js,
// faultOf),
// and what it wrote on standard output and on standard error.  Standard
// output: the report's closing line ("14 passed, 0 failed"), then for each
// case its name, its verdict (kind_name), its score and points, and its
// text as exercise-check --verbose reports it.
#include "report.h"
#include "table.h"
#include "verdict.h"

#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace check;

class Fields {
public:
	explicit Fields(std::string_view text) : text_(text) {}

	std::optional<std::string> next()
	{
		std::size_t newline = text_.find('\n');
		if (newline == std::string_view::npos || newline == 0 || newline > 12)
			return std::nullopt;
		std::size_t length = 0;
		for (char c : text_.substr(0, newline)) {
			if (c < '0' || c > '9')
				return std::nullopt;
			length = length * 10 + static_cast<std::size_t>(c - '0');
		}
		text_.remove_prefix(newline + 1);
		if (length > text_.size())
			return std::nullopt;
		std::string field(text_.substr(0, length));
		text_.remove_prefix(length);
		return field;
	}

	bool done() const { return text_.empty(); }

private:
	std::string_view text_;
};

void put(std::string_view field)
{
	std::cout << field.size() << '\n' << field;
}

std::string number(double value)
{
	std::ostringstream text;
	text << value;
	return text.str();
}

std::optional<End> end_named(const std::string &name)
{
	if (name == "exited")
		return End::exited;
	if (name == "trapped")
		return End::signalled;
	if (name == "timed_out")
		return End::timed_out;
	if (name == "output_over_limit")
		return End::output_over_limit;
	if (name == "error_over_limit")
		return End::error_over_limit;
	return std::nullopt;
}

// A case's bounds through pipes, as exercise-check sets them when its
// command line sets none.
Limits piped_limits(const dialogue::Case &test)
{
	Limits limits;
	limits.max_output = test.output.size() + output_margin;
	limits.max_error = output_margin;
	return limits;
}

int refuse(const std::string &why)
{
	std::cerr << "check: " << why << "\n";
	return 2;
}

int cases(const dialogue::Table &table)
{
	for (const auto &test : table.cases) {
		Limits limits = piped_limits(test);
		put(test.name);
		put(test.input);
		put(number(limits.timeout));
		put(std::to_string(limits.max_output));
		put(std::to_string(limits.max_error));
	}
	return 0;
}

// The text report of the one case, without the closing line the report
// ends with: with --verbose, a case's lines do not depend on the others.
std::string case_text(const Run &run, const CaseResult &result)
{
	Run one = run;
	one.results = {result};
	std::string text = text_report()->write(one);
	return text.substr(0, text.size() - closing_line(one).size() - 1);
}

int verdicts(const dialogue::Table &table, Fields &fields)
{
	Run run;
	run.program = table.program;
	run.command = table.program;
	run.verbose = true;
	for (const auto &test : table.cases) {
		std::optional<std::string> how = fields.next(), status = fields.next(),
		                           out = fields.next(), err = fields.next();
		std::optional<End> end = how ? end_named(*how) : std::nullopt;
		if (!end || !status || !out || !err)
			return refuse("case " + test.name +
			              ": no outcome, or one that cannot be read");
		Outcome outcome;
		outcome.end = *end;
		if (*end == End::signalled) {
			outcome.status = signal_of_fault(*status);
			if (outcome.status == 0)
				return refuse("case " + test.name + ": no fault " + *status);
		} else {
			char *stop = nullptr;
			unsigned long code = std::strtoul(status->c_str(), &stop, 10);
			if (status->empty() || *stop != '\0' || code > 255)
				return refuse("case " + test.name + ": no exit status " + *status);
			outcome.status = static_cast<int>(code);
		}
		outcome.out = std::move(*out);
		outcome.err = std::move(*err);
		Limits limits = piped_limits(test);
		run.results.push_back({&test, judge(test, outcome, {limits, run.command})});
		run.points_given = run.points_given || test.points != 1;
	}
	if (!fields.done())
		return refuse("more outcomes than the table has cases");
	put(closing_line(run));
	for (const auto &result : run.results) {
		const Verdict &verdict = result.verdict;
		put(result.test->name);
		put(kind_name(verdict.kind));
		put(number(verdict.passed() ? result.test->points : 0));
		put(number(result.test->points));
		put(case_text(run, result));
	}
	return 0;
}

} // namespace

int main()
{
	std::string request((std::istreambuf_iterator<char>(std::cin)),
	                    std::istreambuf_iterator<char>());
	Fields fields(request);
	std::optional<std::string> kind = fields.next(), text = fields.next();
	if (!kind || !text)
		return refuse("no request, or no table");
	dialogue::Table table = dialogue::parse_table(*text, "dialogues.json");
	int status = *kind == "cases"      ? cases(table)
	             : *kind == "verdicts" ? verdicts(table, fields)
	                                   : refuse("no request " + *kind);
	std::cout.flush();
	return status == 0 && !std::cout ? 2 : status;
}
