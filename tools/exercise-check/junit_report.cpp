// JUnit XML: a test suite for the table, a test case for each of its
// cases, a failure of the verdict's type for each that failed.
#include "difference.h"
#include "report.h"

#include <cstdio>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace check {

namespace {

std::string timestamp(std::time_t when)
{
	std::tm local{};
	localtime_r(&when, &local);
	char text[32];
	if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local) == 0)
		return "1970-01-01T00:00:00";
	return text;
}

std::string host()
{
	char name[256] = {};
	if (gethostname(name, sizeof name - 1) != 0)
		return "localhost";
	return name;
}

// Text for XML character data: markup escaped, and every byte XML does not
// allow (control bytes, anything that is not ASCII) written as \xNN.
std::string xml_text(std::string_view text)
{
	std::string out;
	for (char ch : text) {
		auto c = static_cast<unsigned char>(ch);
		switch (c) {
		case '&':
			out += "&amp;";
			break;
		case '<':
			out += "&lt;";
			break;
		case '>':
			out += "&gt;";
			break;
		case '"':
			out += "&quot;";
			break;
		default:
			if ((c < 0x20 && c != '\n' && c != '\t') || c >= 0x7f) {
				char hex[8];
				static_cast<void>(std::snprintf(hex, sizeof hex, "\\x%02x", c));
				out += hex;
			} else {
				out += ch;
			}
		}
	}
	return out;
}

// An attribute's value keeps no line end: a parser makes it a blank.
std::string attribute(const std::string &text)
{
	return xml_text(escape(text));
}

class JunitReport : public ReportWriter {
public:
	std::string write(const Run &run) const override
	{
		Tally counts = tally(run);
		std::string program = xml_text(run.program);
		std::ostringstream xml;
		// The XML declaration must come first.
		xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
		if (run.unsandboxed) {
			// A comment holds no "--": the option's name is left out.
			std::string line = unsandboxed_line(run);
			xml << "<!-- " << xml_text(line.substr(0, line.find(" (--"))) << " -->\n";
		}
		xml << "<testsuites name=\"exercise-check\" tests=\"" << run.results.size()
		    << "\" failures=\"" << counts.failed << "\" errors=\"0\" skipped=\""
		    << counts.not_run << "\" time=\"" << run.seconds << "\">\n"
		    << "  <testsuite name=\"" << program << "\" tests=\"" << run.results.size()
		    << "\" failures=\"" << counts.failed << "\" errors=\"0\" skipped=\""
		    << counts.not_run << "\" time=\"" << run.seconds << "\" timestamp=\""
		    << timestamp(run.started) << "\" hostname=\"" << xml_text(host()) << "\">\n";
		std::size_t written = 0;
		for (const auto &result : run.results) {
			const Verdict &verdict = result.verdict;
			xml << "    <testcase classname=\"" << program << "\" name=\""
			    << xml_text(result.test->name) << "\" time=\"" << verdict.seconds
			    << "\"";
			if (verdict.passed()) {
				xml << "/>\n";
				continue;
			}
			xml << ">\n";
			if (verdict.kind == Kind::not_run) {
				xml << "      <skipped message=\"" << attribute(verdict.summary)
				    << "\"/>\n";
			} else {
				std::string body = verdict.details;
				if (!verdict.hint.empty())
					body += "hint: " + verdict.hint + "\n";
				if (held_back(run, result))
					body =
					    hidden_mark(result) + "\n" + held_back_details + "\n";
				if (written > report_details_max)
					body =
					    "(details left out: the report is at its size limit)\n";
				written += body.size();
				xml << "      <failure type=\"" << kind_name(verdict.kind)
				    << "\" message=\"" << attribute(verdict.summary) << "\">"
				    << xml_text(body) << "</failure>\n";
			}
			xml << "    </testcase>\n";
		}
		xml << "  </testsuite>\n</testsuites>\n";
		return xml.str();
	}
};

} // namespace

std::unique_ptr<ReportWriter> junit_report()
{
	return std::make_unique<JunitReport>();
}

} // namespace check
