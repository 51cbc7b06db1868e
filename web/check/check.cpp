// The verdicts of exercise-check on runs made in the page: standard input
// holds a table and how each of its cases ran; standard output gets the
// report that exercise-check --verbose writes for them.  The verdicts,
// their words and the report are the checker's own code
// (tools/exercise-check/), built for the page by the page's compiler.
//
// The input is a list of fields, each its length in decimal, a newline,
// then that many bytes: the table's text, then for each of its cases in
// order how its run ended (exited, signalled, timed_out,
// output_over_limit, error_over_limit), its exit status or the
// abbreviation of the signal (FPE), the limits it ran within (seconds of
// time, bytes of standard output, bytes of standard error), then what it
// wrote on standard output and on standard error.
#include "report.h"
#include "table.h"
#include "verdict.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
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

std::optional<unsigned long long> number(const std::optional<std::string> &field)
{
	if (!field || field->empty() || field->size() > 18 ||
	    field->find_first_not_of("0123456789") != std::string::npos)
		return std::nullopt;
	return std::strtoull(field->c_str(), nullptr, 10);
}

// The signals a trap in the page stands for: those of the same faults in a
// native run.
std::optional<int> signal_named(const std::string &name)
{
	if (name == "FPE")
		return SIGFPE;
	if (name == "SEGV")
		return SIGSEGV;
	if (name == "ABRT")
		return SIGABRT;
	return std::nullopt;
}

std::optional<End> end_named(const std::string &name)
{
	if (name == "exited")
		return End::exited;
	if (name == "signalled")
		return End::signalled;
	if (name == "timed_out")
		return End::timed_out;
	if (name == "output_over_limit")
		return End::output_over_limit;
	if (name == "error_over_limit")
		return End::error_over_limit;
	return std::nullopt;
}

int refuse(const std::string &why)
{
	std::cerr << "check: " << why << "\n";
	return 2;
}

} // namespace

int main()
{
	std::string request((std::istreambuf_iterator<char>(std::cin)),
	                    std::istreambuf_iterator<char>());
	Fields fields(request);
	std::optional<std::string> text = fields.next();
	if (!text)
		return refuse("no table");
	dialogue::Table table = dialogue::parse_table(*text, "dialogues.json");

	Run run;
	run.program = table.program;
	run.command = table.program;
	run.verbose = true;
	for (const auto &test : table.cases) {
		std::optional<std::string> how = fields.next(), status = fields.next();
		std::optional<unsigned long long> seconds = number(fields.next()),
		                                  max_output = number(fields.next()),
		                                  max_error = number(fields.next());
		std::optional<std::string> out = fields.next(), err = fields.next();
		std::optional<End> end = how ? end_named(*how) : std::nullopt;
		if (!end || !status || !seconds || !max_output || !max_error || !out || !err)
			return refuse("case " + test.name +
			              ": no outcome, or one that cannot be read");
		Outcome outcome;
		outcome.end = *end;
		if (*end == End::signalled) {
			std::optional<int> signal = signal_named(*status);
			if (!signal)
				return refuse("case " + test.name + ": no signal " + *status);
			outcome.status = *signal;
		} else if (std::optional<unsigned long long> code = number(status);
		           code && *code < 256) {
			outcome.status = static_cast<int>(*code);
		} else {
			return refuse("case " + test.name + ": no exit status " + *status);
		}
		outcome.out = std::move(*out);
		outcome.err = std::move(*err);
		Limits limits;
		limits.timeout = static_cast<double>(*seconds);
		limits.max_output = static_cast<std::size_t>(*max_output);
		limits.max_error = static_cast<std::size_t>(*max_error);
		run.results.push_back({&test, judge(test, outcome, {limits, run.command})});
		run.points_given = run.points_given || test.points != 1;
	}
	if (!fields.done())
		return refuse("more outcomes than the table has cases");
	std::cout << text_report()->write(run);
	std::cout.flush();
	return std::cout ? 0 : 2;
}
