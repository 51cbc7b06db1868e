/*
 * Turns the checker's command line into an Options, or throws a UsageError that carries the path
 * the results should go to. The words are scanned twice by the same getopt_long loop: a first pass
 * that only looks for the results file and ignores mistakes, then a second that checks values and
 * fills the Options. Both passes share getopt's process-wide state, which the loop resets at its
 * start, so they must run one after the other. PROGRAM is the first word that is no option;
 * options may stand on both sides of it, and what follows them is the command, left unread.
 */
#include "options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <getopt.h>
#include <iostream>

namespace check {

// Printed on standard output by --help, and by main on standard error after a usage error.
const char *const usage = R"(usage: exercise-check PROGRAM [options] [--] [COMMAND [ARG...]]
Runs each case of PROGRAM's dialogue table against COMMAND (our own PROGRAM
by default) and reports what differs.
  --table FILE        the table to run (default: PROGRAM's own)
  --case NAME         run only this case; may be given more than once
  --list              list the cases and exit
  --pty               type the input at a terminal, line by line
  --record-turns      run COMMAND at a terminal and write into the --table
                      FILE where it waits for each line, for --pty
  -v, --verbose       show each failure in full, the same ones too
  --show-hidden       show hidden cases in full too (for the teacher)
  --tap               report in TAP version 13
  --junit FILE        also write a JUnit XML report to FILE
  --json FILE         also write the results for an autograder to FILE,
                      whatever happens
  --timeout SECONDS   real time a case may sit idle (default 5, at least 0.5)
  --cpu SECONDS       CPU time of each process (default 2; 0: none)
  --max-output BYTES  most a case may write to standard output and to
                      standard error (default: what it should write + 256K)
  --memory BYTES      memory a case's processes may use together
                      (default 512M; 0: none)
  --file-size BYTES   largest file a case may write (default 16M; 0: none)
  --processes N       processes and threads a case may run at once
                      (default 64; 0: none)
  --disk BYTES        room in a case's working directory, and again in its
                      /tmp (default: the output allowed + 16M)
  --env NAME          pass the variable NAME on to the cases; may be given
                      more than once
  --no-sandbox        run the cases as the user who runs the checker, with
                      all the user's rights: for trusted commands only
  -j, --jobs N        cases run at once (default: one per processor)
BYTES may end in K, M or G.  Exit status: 0 all passed, 1 some failed,
2 a usage error, a command that cannot run or a table that cannot be read.
)";

namespace {

// Reads a byte count with an optional one-letter suffix: "512M" gives 512 * 2^20 = 536870912. The
// result is from 0 to 2^50, so callers can keep a negative number to mean "not given".
long long parse_size(const std::string &option, const std::string &text)
{
	char *end = nullptr;
	errno = 0;
	long long value = std::strtoll(text.c_str(), &end, 10);
	long long scale = 1;
	// Only a single trailing character can be a suffix. "16KB" leaves the scale at 1 and `end` on
	// the K, so the test below refuses it.
	if (end && *end && !end[1]) {
		switch (*end) {
		case 'K':
		case 'k':
			scale = 1LL << 10;
			break;
		case 'M':
		case 'm':
			scale = 1LL << 20;
			break;
		case 'G':
		case 'g':
			scale = 1LL << 30;
			break;
		default:
			break;
		}
		if (scale != 1)
			++end;
	}
	// The bound is divided by the scale before anything is multiplied, so the product cannot
	// overflow: with K the number may be at most 2^40.
	if (text.empty() || errno || *end || value < 0 || value > (1LL << 50) / scale)
		throw UsageError(option + " takes a number, not \"" + text + "\"");
	return value * scale;
}

// `most` is itself allowed. Text left after the digits is refused, so neither "2.5" nor "4K"
// passes, and errno catches a number too large for a long.
long parse_count(const std::string &option, const std::string &text, long most)
{
	char *end = nullptr;
	errno = 0;
	long value = std::strtol(text.c_str(), &end, 10);
	if (text.empty() || errno || *end || value < 0 || value > most)
		throw UsageError(option + " takes a whole number from 0 to " +
		                 std::to_string(most) + ", not \"" + text + "\"");
	return value;
}

// Numbered from 256 so that no long option collides with a short option's character or with
// getopt's '?' and ':'. read_options relies on this when it tests `kind < 256`.
enum Long : int {
	table = 256,
	one_case,
	list,
	pty,
	record_turns,
	show_hidden,
	tap,
	junit,
	json,
	timeout,
	cpu,
	max_output,
	memory,
	file_size,
	processes,
	disk,
	env,
	no_sandbox,
};

// Entries whose last field is a letter reach the same switch case as the short option. The
// all-null entry ends the table for getopt_long.
const option long_options[] = {
    {"table", required_argument, nullptr, table},
    {"case", required_argument, nullptr, one_case},
    {"list", no_argument, nullptr, list},
    {"pty", no_argument, nullptr, pty},
    {"record-turns", no_argument, nullptr, record_turns},
    {"verbose", no_argument, nullptr, 'v'},
    {"show-hidden", no_argument, nullptr, show_hidden},
    {"tap", no_argument, nullptr, tap},
    {"junit", required_argument, nullptr, junit},
    {"json", required_argument, nullptr, json},
    {"timeout", required_argument, nullptr, timeout},
    {"cpu", required_argument, nullptr, cpu},
    {"max-output", required_argument, nullptr, max_output},
    {"memory", required_argument, nullptr, memory},
    {"file-size", required_argument, nullptr, file_size},
    {"processes", required_argument, nullptr, processes},
    {"disk", required_argument, nullptr, disk},
    {"env", required_argument, nullptr, env},
    {"no-sandbox", no_argument, nullptr, no_sandbox},
    {"jobs", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// The option as it was written, for a message: "--timeout", "-j".
std::string written(char **argv, int index, int short_option)
{
	std::string word = argv[index];
	// The word is looked at too because getopt may set optopt for a long option as well;
	// "--timeout=3" must come out as "--timeout".
	if (short_option != 0 && !word.starts_with("--"))
		return std::string("-") + static_cast<char>(short_option);
	return word.substr(0, word.find('='));
}

// Calls take(kind, at) for each option in turn as getopt_long finds it,
// `at` where it begins, PROGRAM taken wherever it stands; returns where the
// command begins.
template <class Take> int each_option(int argc, char **argv, std::string &program, Take take)
{
	// getopt prints nothing itself, since messages are made from the exceptions; optind goes back
	// to 1 because the scan is run twice.
	opterr = 0;
	optind = 1;
	for (;;) {
		int at = optind;
		// The leading + stops at the first word that is no option instead of reordering argv, so a
		// command's own options stay with it; the : reports a missing value as ':' rather than
		// '?'.
		int kind = getopt_long(argc, argv, "+:hj:v", long_options, nullptr);
		if (kind == -1) {
			// Stopped at a word that is no option: PROGRAM, or the command.
			bool dashes = optind > at && std::string(argv[optind - 1]) == "--";
			// For "prog --pty cat -v", prog is taken here and the scan goes on to --pty; at cat
			// the program is already set, so the command begins there and -v belongs to it. After
			// a "--" nothing more is taken as PROGRAM.
			if (!dashes && optind < argc && program.empty()) {
				program = argv[optind++];
				continue;
			}
			return optind;
		}
		take(kind, at);
	}
}

// Checks options in the order written, so a wrong value before --help is still reported as an
// error. When an option with a single value is repeated, the last one counts.
Options read_options(int argc, char **argv)
{
	Options options;
	int command = each_option(argc, argv, options.program, [&](int kind, int at) {
		std::string value = optarg ? optarg : "";
		std::string name = written(argv, std::min(at, argc - 1), kind < 256 ? kind : 0);
		switch (kind) {
		case 'h':
			std::cout << usage;
			std::exit(0);
		case '?':
			throw UsageError(
			    "unknown option " +
			    (optopt != 0
			         ? std::string("-") + static_cast<char>(optopt)
			         : std::string(argv[optind - 1])
			               .substr(0, std::string(argv[optind - 1]).find('='))));
		case ':':
			throw UsageError(written(argv, optind - 1, optopt) + " needs a value");
		case table:
			options.table = value;
			break;
		case one_case:
			// A name given twice is kept once, or the case would run twice and its points would
			// count twice.
			if (std::find(options.cases.begin(), options.cases.end(), value) ==
			    options.cases.end())
				options.cases.push_back(value);
			break;
		case list:
			options.list = true;
			break;
		case pty:
			options.pty = true;
			break;
		case record_turns:
			options.record_turns = true;
			break;
		case 'v':
			options.verbose = true;
			break;
		case show_hidden:
			options.show_hidden = true;
			break;
		case tap:
			options.tap = true;
			break;
		case junit:
			options.junit = value;
			break;
		case json:
			options.json = value;
			break;
		case timeout: {
			char *end = nullptr;
			options.timeout = std::strtod(value.c_str(), &end);
			// Written as a negated >= so that "nan", which strtod accepts, is refused: each
			// comparison with it is false. "inf" falls to the upper bound.
			if (value.empty() || *end || !(options.timeout >= timeout_min) ||
			    options.timeout > 1e6)
				throw UsageError("--timeout takes a number of seconds from 0.5 to "
				                 "1000000, not \"" +
				                 value + "\"");
			break;
		}
		case cpu:
			options.cpu = parse_count(name, value, 1000000);
			break;
		case max_output:
			options.max_output = parse_size(name, value);
			break;
		case memory:
			options.memory = parse_size(name, value);
			break;
		case file_size:
			options.file_size = parse_size(name, value);
			break;
		case processes:
			options.processes = parse_count(name, value, 1000000);
			break;
		case disk:
			options.disk = parse_size(name, value);
			// 0 does not mean "no limit" here, as it does for --memory or --file-size.
			if (options.disk == 0)
				throw UsageError("--disk takes a number of bytes above 0");
			break;
		case env:
			if (value.empty() || value.find('=') != std::string::npos)
				throw UsageError("--env takes the name of a variable, not \"" +
				                 value + "\"");
			options.pass.push_back(value);
			break;
		case no_sandbox:
			options.sandbox = false;
			break;
		case 'j':
			// 0 becomes 1, because run_all takes 0 jobs to mean one per processor.
			options.jobs = static_cast<unsigned>(
			    std::clamp(parse_count(name, value, 1024), 1L, 1024L));
			break;
		default:
			throw UsageError("unknown option " + name);
		}
	});
	// May add nothing; check_table then runs its own program instead.
	for (int i = command; i < argc; ++i)
		options.command.emplace_back(argv[i]);
	if (options.program.empty())
		throw UsageError("no PROGRAM given");
	if (options.record_turns && options.table.empty())
		throw UsageError(
		    "--record-turns writes into a table of one's own: give it as --table FILE");
	return options;
}

} // namespace

Options parse_options(int argc, char **argv)
{
	// Where the results go is found first: they say why for a usage error
	// too, wherever it stands.
	std::string results, program;
	// Errors are passed over, so in "--bogus --json out.json prog" the path is found although the
	// second pass stops at --bogus.
	each_option(argc, argv, program, [&](int kind, int) {
		if (kind == json && optarg)
			results = optarg;
	});
	try {
		return read_options(argc, argv);
	} catch (const UsageError &e) {
		// Thrown anew with the path, which main uses to write the failure into the results file.
		throw UsageError(e.what(), results);
	}
}

} // namespace check
