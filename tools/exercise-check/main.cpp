// exercise-check: runs a program's dialogue table against any command and
// says, case by case, whether it writes exactly what the table expects.
#include "report.h"
#include "run.h"
#include "table.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char *usage = R"(usage: exercise-check PROGRAM [options] [--] [COMMAND [ARG...]]
Runs each case of PROGRAM's dialogue table against COMMAND (our own PROGRAM
by default) and reports what differs.
  --table FILE        the table to run (default: PROGRAM's own)
  --case NAME         run only this case; may be given more than once
  --list              list the cases and exit
  --pty               type the input at a terminal, line by line
  --tap               report in TAP version 13
  --junit FILE        also write a JUnit XML report to FILE
  --timeout SECONDS   real time for each case (default 0.5)
  --max-output BYTES  most output a case may write (default: expected + 1M)
  --cpu SECONDS       CPU time for each case (default: timeout + 1, whole)
  --memory BYTES      address space of each process (default 4G; 0: none)
  --file-size BYTES   largest file a case may write (default 16M; 0: none)
  --processes N       processes a case may start (default 64; 0: none)
  -j, --jobs N        cases run at once (default: one per processor)
BYTES may end in K, M or G.  Exit status: 0 all passed, 1 some failed,
2 a usage error or a table that cannot be read.
)";

struct Options {
	std::string program;
	std::string table;
	std::vector<std::string> cases;
	bool list = false;
	bool pty = false;
	bool tap = false;
	std::string junit;
	double timeout = 0.5;
	long long max_output = -1;
	long cpu = -1;
	long long memory = 4LL << 30;
	long long file_size = 16LL << 20;
	long processes = 64;
	unsigned jobs = 0;
	std::vector<std::string> command;
};

struct UsageError : std::runtime_error {
	using std::runtime_error::runtime_error;
};

long long parse_size(const std::string &option, const std::string &text)
{
	char *end = nullptr;
	errno = 0;
	long long value = std::strtoll(text.c_str(), &end, 10);
	long long scale = 1;
	if (end && *end && !end[1]) {
		switch (*end) {
		case 'K':
		case 'k':
			scale = 1LL << 10;
			++end;
			break;
		case 'M':
		case 'm':
			scale = 1LL << 20;
			++end;
			break;
		case 'G':
		case 'g':
			scale = 1LL << 30;
			++end;
			break;
		default:
			break;
		}
	}
	if (text.empty() || errno || *end || value < 0 || value > (1LL << 50) / scale)
		throw UsageError(option + " takes a number, not \"" + text + "\"");
	return value * scale;
}

Options parse(int argc, char **argv)
{
	Options options;
	int i = 1;
	auto value = [&](const std::string &option) -> std::string {
		if (i + 1 >= argc)
			throw UsageError(option + " needs a value");
		return argv[++i];
	};
	for (; i < argc; ++i) {
		std::string arg = argv[i];
		if (arg == "--") {
			++i;
			break;
		}
		if (arg == "-h" || arg == "--help") {
			std::cout << usage;
			std::exit(0);
		} else if (arg == "--table") {
			options.table = value(arg);
		} else if (arg == "--case") {
			options.cases.push_back(value(arg));
		} else if (arg == "--list") {
			options.list = true;
		} else if (arg == "--pty") {
			options.pty = true;
		} else if (arg == "--tap") {
			options.tap = true;
		} else if (arg == "--junit") {
			options.junit = value(arg);
		} else if (arg == "--timeout") {
			std::string text = value(arg);
			char *end = nullptr;
			options.timeout = std::strtod(text.c_str(), &end);
			if (text.empty() || *end || !(options.timeout > 0) || options.timeout > 1e6)
				throw UsageError("--timeout takes a number of seconds, not \"" +
				                 text + "\"");
		} else if (arg == "--max-output") {
			options.max_output = parse_size(arg, value(arg));
		} else if (arg == "--cpu") {
			options.cpu = static_cast<long>(parse_size(arg, value(arg)));
		} else if (arg == "--memory") {
			options.memory = parse_size(arg, value(arg));
		} else if (arg == "--file-size") {
			options.file_size = parse_size(arg, value(arg));
		} else if (arg == "--processes") {
			options.processes = static_cast<long>(parse_size(arg, value(arg)));
		} else if (arg == "-j" || arg == "--jobs") {
			options.jobs = static_cast<unsigned>(
			    std::clamp(parse_size(arg, value(arg)), 1LL, 1024LL));
		} else if (arg.size() > 1 && arg[0] == '-') {
			throw UsageError("unknown option " + arg);
		} else if (options.program.empty()) {
			options.program = arg;
		} else {
			break; // the command begins
		}
	}
	for (; i < argc; ++i)
		options.command.emplace_back(argv[i]);
	if (options.program.empty())
		throw UsageError("no PROGRAM given");
	return options;
}

std::string own_directory()
{
	char path[4096];
	ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
	if (n <= 0)
		return ".";
	std::string exe(path, static_cast<std::size_t>(n));
	return exe.substr(0, exe.rfind('/'));
}

bool executable(const std::string &path)
{
	return access(path.c_str(), X_OK) == 0;
}

// A command name is looked up in PATH as a shell would.
std::string find_in_path(const std::string &name)
{
	if (name.find('/') != std::string::npos)
		return name;
	const char *path = std::getenv("PATH");
	std::istringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
	for (std::string dir; std::getline(dirs, dir, ':');) {
		std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
		if (executable(candidate))
			return candidate;
	}
	return {};
}

// Our own PROGRAM: the one beside the checker, or else the one in PATH.
std::string own_program(const std::string &program)
{
	std::string beside = own_directory() + "/" + program;
	return executable(beside) ? beside : find_in_path(program);
}

std::string default_table(const std::string &program)
{
	// The build tree lays the tables out as an installation does.
	std::string installed =
	    std::filesystem::path(own_directory() + "/../share/console-exercises/dialogues/" +
	                          program + ".json")
	        .lexically_normal()
	        .string();
	if (std::ifstream(installed))
		return installed;
	return std::string(EXERCISES_DIALOGUE_DIR) + "/" + program + ".json";
}

std::string signal_name(int number)
{
	const char *abbrev = sigabbrev_np(number);
	std::string name =
	    abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(number);
	const char *description = sigdescr_np(number);
	return description ? name + " (" + description + ")" : name;
}

std::string seconds(double value)
{
	std::ostringstream text;
	text << value << " s";
	return text.str();
}

struct Verdict {
	bool passed = true;
	std::string summary; // "wrong output", ...
	std::string details;
	std::string err;
	double seconds = 0;
};

void fail(Verdict &verdict, const std::string &summary, const std::string &details = {})
{
	verdict.summary += (verdict.passed ? "" : "; ") + summary;
	verdict.passed = false;
	verdict.details += details;
}

constexpr const char *indent = "    ";

std::string quoted(const std::string &bytes)
{
	std::string shown(1, '"');
	shown += check::escape(bytes);
	shown += '"';
	return shown;
}

Verdict judge(const dialogue::Case &c, const check::Outcome &outcome, const check::Limits &limits,
              const std::string &command_text, bool pty, const std::vector<check::Turn> &lines,
              const std::vector<std::size_t> &turns)
{
	Verdict verdict;
	verdict.seconds = outcome.seconds;
	verdict.err = outcome.err;
	if (outcome.screen_short || outcome.screen_wrong) {
		std::size_t k = outcome.failed_turn;
		std::string typed = k < lines.size() ? "line " + std::to_string(k + 1) + " (" +
		                                           quoted(lines[k].read) + ")"
		                                     : "the end of the input (Ctrl-D)";
		std::string what =
		    outcome.screen_short
		        ? "prompt not on the screen while the program waits for input"
		        : "wrong screen";
		if (outcome.closed_output)
			what += " (it closed its standard output)";
		fail(verdict, what,
		     std::string(indent) + "before " + typed +
		         " is typed, the screen should show:\n" +
		         check::compare(outcome.screen_expected, outcome.screen, "screen", indent));
		return verdict;
	}
	switch (outcome.end) {
	case check::End::not_started:
		fail(verdict, "could not start " + command_text + ": " + outcome.start_error);
		return verdict;
	case check::End::timed_out:
		fail(verdict, "timed out after " + seconds(limits.timeout),
		     std::string(indent) + "output so far:\n" +
		         check::compare(c.output, outcome.out, "output", indent));
		return verdict;
	case check::End::over_cap:
		fail(verdict, "wrote more than the " + std::to_string(limits.max_output) +
		                  " bytes of output allowed");
		return verdict;
	default:
		break;
	}
	if (outcome.end == check::End::signalled)
		fail(verdict, "killed by signal " + signal_name(outcome.status));
	if (outcome.out != c.output)
		fail(verdict, "wrong output",
		     check::compare(c.output, outcome.out, "output", indent));
	else if (pty) {
		std::string screen = check::expected_screen(c.output, lines, turns, turns.size());
		if (outcome.screen != screen)
			fail(verdict, "wrong screen",
			     check::compare(screen, outcome.screen, "screen", indent));
	}
	if (outcome.end == check::End::exited && outcome.status != c.status)
		fail(verdict, "exit status " + std::to_string(outcome.status) + ", expected " +
		                  std::to_string(c.status));
	if (outcome.left_running)
		fail(verdict, "left a process running after it ended (the checker ended it)");
	return verdict;
}

Verdict run_case(const dialogue::Case &c, const Options &options, const check::Command &command,
                 const check::Command &reference, bool self)
{
	check::Limits limits;
	limits.timeout = options.timeout;
	limits.cpu_seconds =
	    options.cpu >= 0 ? options.cpu : static_cast<long>(std::ceil(options.timeout)) + 1;
	limits.memory = options.memory;
	limits.file_size = options.file_size;
	limits.processes = options.processes;
	std::string command_text = command.argv.empty() ? "" : command.argv[0];
	if (command.path.empty()) {
		Verdict verdict;
		fail(verdict, "could not start " + command_text + ": not found in PATH");
		return verdict;
	}
	if (!options.pty) {
		limits.max_output = options.max_output >= 0
		                        ? static_cast<std::size_t>(options.max_output)
		                        : c.output.size() + (1u << 20);
		return judge(c, check::run_piped(command, c.input, limits), limits, command_text,
		             false, {}, {});
	}
	std::string why_not;
	std::vector<check::Turn> lines = check::typed_lines(c.input, &why_not);
	if (lines.empty() && !c.input.empty()) {
		Verdict verdict;
		fail(verdict, "cannot be typed at a terminal: " + why_not);
		return verdict;
	}
	limits.max_output = options.max_output >= 0 ? static_cast<std::size_t>(options.max_output)
	                                            : check::on_screen(c.output).size() +
	                                                  2 * c.input.size() + (1u << 20);
	// Where the lines are typed: where our own program waits for them.
	std::vector<std::size_t> turns;
	bool guided = !self && !reference.path.empty();
	if (guided)
		turns = check::run_on_terminal(reference, lines, limits).turns;
	check::Outcome outcome =
	    guided ? check::run_on_terminal(command, lines, limits, c.output, &turns)
	           : check::run_on_terminal(command, lines, limits);
	if (!guided)
		turns = outcome.turns;
	return judge(c, outcome, limits, command_text, true, lines, turns);
}

// A report that cannot be written is an I/O error, never a verdict.
bool written_out()
{
	errno = 0;
	if (std::cout.flush())
		return true;
	std::cerr << "exercise-check: standard output: cannot be written"
	          << (errno != 0 ? std::string(": ") + std::strerror(errno) : "") << "\n";
	return false;
}

std::string comment(const std::string &text)
{
	std::string out;
	std::istringstream lines(text);
	for (std::string line; std::getline(lines, line);)
		out += "# " + line + "\n";
	return out;
}

std::string error_lines(const std::string &err)
{
	if (err.empty())
		return {};
	std::string shown = std::string(indent) + "standard error:\n";
	std::istringstream lines(err);
	int count = 0;
	for (std::string line; std::getline(lines, line); ++count) {
		if (count == 20) {
			shown += std::string(indent) + "  ...\n";
			break;
		}
		shown += std::string(indent) + "  " + check::escape(line) + "\n";
	}
	return shown;
}

bool write_junit(const std::string &path, const std::string &program,
                 const std::vector<const dialogue::Case *> &cases,
                 const std::vector<Verdict> &verdicts)
{
	std::size_t failures = 0;
	double total = 0;
	for (const auto &v : verdicts) {
		failures += v.passed ? 0 : 1;
		total += v.seconds;
	}
	std::ostringstream xml;
	xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
	    << "<testsuites tests=\"" << cases.size() << "\" failures=\"" << failures
	    << "\" errors=\"0\" time=\"" << total << "\">\n"
	    << "  <testsuite name=\"" << check::xml_text(program) << "\" tests=\"" << cases.size()
	    << "\" failures=\"" << failures << "\" errors=\"0\" skipped=\"0\" time=\"" << total
	    << "\">\n";
	for (std::size_t i = 0; i < cases.size(); ++i) {
		const Verdict &v = verdicts[i];
		xml << "    <testcase classname=\"" << check::xml_text(program) << "\" name=\""
		    << check::xml_text(cases[i]->name) << "\" time=\"" << v.seconds << "\"";
		if (v.passed) {
			xml << "/>\n";
			continue;
		}
		xml << ">\n      <failure message=\"" << check::xml_text(v.summary) << "\">"
		    << check::xml_text(v.details) << "</failure>\n";
		if (!v.err.empty())
			xml << "      <system-err>" << check::xml_text(v.err) << "</system-err>\n";
		xml << "    </testcase>\n";
	}
	xml << "  </testsuite>\n</testsuites>\n";
	std::ofstream file(path, std::ios::binary);
	file << xml.str();
	file.close();
	return static_cast<bool>(file);
}

int check_table(const Options &options)
{
	std::string table_path =
	    options.table.empty() ? default_table(options.program) : options.table;
	dialogue::Table table = dialogue::read_table(table_path);
	if (table.program != options.program)
		throw dialogue::TableError(table_path + ": the table is for " + table.program +
		                           ", not " + options.program);
	std::vector<const dialogue::Case *> cases;
	for (const auto &name : options.cases) {
		auto found = std::find_if(table.cases.begin(), table.cases.end(),
		                          [&](const dialogue::Case &c) { return c.name == name; });
		if (found == table.cases.end())
			throw dialogue::TableError(table_path + ": no case named " + name);
		cases.push_back(&*found);
	}
	if (options.cases.empty())
		for (const auto &c : table.cases)
			cases.push_back(&c);
	if (options.list) {
		for (const auto *c : cases)
			std::cout << c->name << "\n";
		return written_out() ? 0 : 2;
	}

	check::Command reference{own_program(options.program), {options.program}};
	check::Command command = reference;
	if (!options.command.empty())
		command = {find_in_path(options.command[0]), options.command};
	bool self = command.path == reference.path && command.argv.size() == 1;

	std::vector<Verdict> verdicts(cases.size());
	std::atomic<std::size_t> next{0};
	unsigned jobs =
	    options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
	std::vector<std::thread> workers;
	for (unsigned w = 0; w < std::min<std::size_t>(jobs, cases.size()); ++w)
		workers.emplace_back([&] {
			for (std::size_t i; (i = next++) < cases.size();)
				verdicts[i] =
				    run_case(*cases[i], options, command, reference, self);
		});
	for (auto &worker : workers)
		worker.join();

	std::size_t passed = 0;
	std::string report;
	if (options.tap)
		report += "TAP version 13\n1.." + std::to_string(cases.size()) + "\n";
	for (std::size_t i = 0; i < cases.size(); ++i) {
		const Verdict &v = verdicts[i];
		passed += v.passed ? 1 : 0;
		std::string details = v.passed ? "" : v.details + error_lines(v.err);
		if (options.tap) {
			report += (v.passed ? "ok " : "not ok ") + std::to_string(i + 1) + " - " +
			          cases[i]->name + (v.passed ? "" : ": " + v.summary) + "\n" +
			          comment(details);
		} else {
			report += (v.passed ? "pass  " : "FAIL  ") + cases[i]->name +
			          (v.passed ? "" : ": " + v.summary) + "\n" + details;
		}
	}
	std::string closing = std::to_string(passed) + " passed, " +
	                      std::to_string(cases.size() - passed) + " failed\n";
	report += options.tap ? "# " + closing : closing;
	std::cout << report;
	if (!written_out())
		return 2;
	if (!options.junit.empty() &&
	    !write_junit(options.junit, options.program, cases, verdicts)) {
		std::cerr << "exercise-check: " << options.junit
		          << ": cannot be written: " << std::strerror(errno) << "\n";
		return 2;
	}
	return passed == cases.size() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
	// Whatever a case starts and leaves behind becomes the checker's to
	// reap, so nothing of a case outlives it.
	prctl(PR_SET_CHILD_SUBREAPER, 1);
	static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
	try {
		return check_table(parse(argc, argv));
	} catch (const UsageError &e) {
		std::cerr << "exercise-check: " << e.what() << "\n" << usage;
	} catch (const dialogue::TableError &e) {
		std::cerr << "exercise-check: " << e.what() << "\n";
	}
	return 2;
}
