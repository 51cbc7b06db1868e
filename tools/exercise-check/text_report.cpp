// The report for a person, and for the student whose program it is.
#include "report.h"

namespace check {

namespace {

constexpr const char *indent = "    ";
// Names listed for a folded mistake before the rest are counted.
constexpr std::size_t folded_names_max = 10;

std::string indented(const std::string &text)
{
	std::string out;
	std::size_t start = 0;
	while (start < text.size()) {
		std::size_t end = text.find('\n', start);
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
		for (std::size_t i = 0; i < run.results.size(); ++i) {
			const CaseResult &result = run.results[i];
			const Verdict &verdict = result.verdict;
			const std::string &name = result.test->name;
			if (verdict.passed()) {
				report += "pass  " + name + "\n";
				continue;
			}
			if (verdict.kind == Kind::not_run) {
				report += "----  " + name + ": " + verdict.summary + "\n";
				continue;
			}
			report += "FAIL  " + name + ": " + verdict.summary;
			if (first[i] != i) {
				report += " (the same difference as " +
				          run.results[first[i]].test->name + ")\n";
				continue;
			}
			report += "\n";
			if (report.size() > report_details_max) {
				report +=
				    indented("(details left out: the report is at its size limit; "
				             "--case " +
				             name + " shows them)");
				continue;
			}
			report += indented(verdict.details);
			if (!verdict.hint.empty())
				report += indented("hint: " + verdict.hint);
			report += same_elsewhere(run, first, i);
		}
		report += closing_line(run) + "\n";
		return report;
	}

private:
	static std::string same_elsewhere(const Run &run, const std::vector<std::size_t> &first,
	                                  std::size_t i)
	{
		std::vector<std::string> names;
		for (std::size_t k = i + 1; k < run.results.size(); ++k)
			if (first[k] == i)
				names.push_back(run.results[k].test->name);
		if (names.empty())
			return {};
		std::string line = "the same difference in " + std::to_string(names.size()) +
		                   (names.size() == 1 ? " more case: " : " more cases: ");
		for (std::size_t k = 0; k < names.size() && k < folded_names_max; ++k)
			line += (k ? ", " : "") + names[k];
		if (names.size() > folded_names_max)
			line += " and " + std::to_string(names.size() - folded_names_max) + " more";
		return indented(line + " (--verbose shows each)");
	}
};

} // namespace

std::unique_ptr<ReportWriter> text_report()
{
	return std::make_unique<TextReport>();
}

} // namespace check
