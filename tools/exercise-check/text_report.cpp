// The report for a person, and for the student whose program it is.
#include "report.h"

namespace check {

namespace {

constexpr const char *indent = "    ";

// Every line gets the indent, blank ones too, and the result ends in a newline: "a\nb" gives "
// a\n    b\n". Empty text stays empty, so a case without details adds nothing.
std::string indented(const std::string &text)
{
	std::string out;
	std::size_t start = 0;
	while (start < text.size()) {
		std::size_t end = text.find('\n', start);
		// One past the newline, so the newline stays with its line and a final one starts no extra
		// line.
		end = end == std::string::npos ? text.size() : end + 1;
		out += indent + text.substr(start, end - start);
		start = end;
	}
	if (!out.empty() && out.back() != '\n')
		out += '\n';
	return out;
}

class TextReport : public ReportWriter {
public:
	std::string write(const Run &run) const override
	{
		std::vector<std::size_t> first = first_of_each_mistake(run);
		std::string report;
		if (run.unsandboxed)
			report += unsandboxed_line(run) + "\n";
		for (std::size_t i = 0; i < run.results.size(); ++i) {
			const CaseResult &result = run.results[i];
			const Verdict &verdict = result.verdict;
			std::string name = result.test->name;
			if (std::string mark = hidden_mark(result); !mark.empty())
				name += " (" + mark + ")";
			if (verdict.passed()) {
				report += "pass  " + name + "\n";
				continue;
			}
			// Must come before the FAIL line, since passed() is false for this kind too.
			if (verdict.kind == Kind::not_run) {
				report += "----  " + name + ": " + verdict.summary + "\n";
				continue;
			}
			report += "FAIL  " + name + ": " + verdict.summary;
			// first[i] indexes run.results; a case that is not its own first names the earlier one
			// instead of repeating its details.
			if (first[i] != i) {
				report += std::string(" (the same ") + sameness(verdict) + " as " +
				          run.results[first[i]].test->name + ")\n";
				continue;
			}
			report += "\n";
			if (held_back(run, result))
				continue;
			// Tested before the details are added, so one case's details can overshoot the limit;
			// later cases still get their verdict line.
			if (report.size() > report_details_max) {
				report +=
				    indented("(details left out: the report is at its size limit; "
				             "--case " +
				             result.test->name + " shows them)");
				continue;
			}
			report += indented(verdict.details);
			if (!verdict.hint.empty())
				report += indented("hint: " + verdict.hint);
			std::string others = same_elsewhere(run, first, i);
			if (!others.empty())
				report += indented(others);
		}
		// Must stay last, with exactly one newline: case_text in web/check/check.cpp cuts it off
		// by its length plus one.
		report += closing_line(run) + "\n";
		return report;
	}
};

} // namespace

std::unique_ptr<ReportWriter> text_report()
{
	return std::make_unique<TextReport>();
}

} // namespace check
