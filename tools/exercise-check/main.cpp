// exercise-check: runs a program's dialogue table against any command and
// says, case by case, whether it writes exactly what the table expects.
#include "command.h"
#include "keeper.h"
#include "options.h"
#include "piped.h"
#include "report.h"
#include "sandbox.h"
#include "scratch_directory.h"
#include "stop.h"
#include "supervise.h"
#include "table.h"
#include "terminal.h"
#include "verdict.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sched.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace check;

// The reference program fails the table at a terminal: the table or the
// program is wrong, and nothing can be said of the command checked.
struct ReferenceError : std::runtime_error {
	using std::runtime_error::runtime_error;
};

// What every case of a run shares.
struct Plan {
	const Options &options;
	Command command;
	std::string command_text;
	Command reference; // empty path: none
	Setting setting;   // where the command's cases run
	Setting reference_setting;
	long long disk = 0; // in the sandbox
};

// The keepers of one job, the reference's started only if it is needed.
struct Keepers {
	Supervisor command;
	Supervisor reference;
	explicit Keepers(const Plan &plan)
	    : command(plan.command, plan.setting), reference(plan.reference, plan.reference_setting)
	{}
};

Limits limits_for(const dialogue::Case &test, const Options &options, bool terminal)
{
	Limits limits;
	limits.timeout = options.timeout;
	limits.cpu_seconds = options.cpu;
	limits.memory = options.memory;
	limits.file_size = options.file_size;
	limits.processes = options.processes;
	std::size_t margin = output_margin;
	std::size_t given =
	    options.max_output >= 0 ? static_cast<std::size_t>(options.max_output) : 0;
	bool set = options.max_output >= 0;
	limits.max_error = set ? given : margin;
	limits.max_output = set ? given
	                    : terminal
	                        ? on_screen(test.output).size() + 2 * test.input.size() + margin
	                        : test.output.size() + margin;
	return limits;
}

// Where our own program waits for each line, from a run of it that is
// itself held to the table.
std::vector<std::size_t> reference_turns(const dialogue::Case &test, const Plan &plan,
                                         const std::vector<Turn> &lines, const Limits &limits,
                                         Supervisor &reference)
{
	Outcome outcome = TerminalRun(reference, lines, limits).run();
	if (outcome.end == End::interrupted)
		return outcome.turns;
	Judging judging{limits, plan.reference.argv[0], true, &lines, &outcome.turns};
	Verdict verdict = judge(test, outcome, judging);
	if (!verdict.passed())
		throw ReferenceError("our own " + plan.options.program + " (" +
		                     plan.reference.path + ") fails case " + test.name +
		                     " at a terminal: " + verdict.summary +
		                     "; the table or the program is wrong");
	return outcome.turns;
}

Verdict run_case(const dialogue::Case &test, const Plan &plan, Keepers &keepers)
{
	const Options &options = plan.options;
	Limits limits = limits_for(test, options, options.pty);
	limits.disk = plan.disk;
	if (!options.pty) {
		Outcome outcome = run_piped(keepers.command, test.input, limits);
		return judge(test, outcome, {limits, plan.command_text});
	}
	std::vector<Turn> lines = typed_lines(test.input, nullptr);
	std::vector<std::size_t> turns = test.turns;
	bool known = test.has_turns;
	if (!known && !plan.reference.path.empty()) {
		turns = reference_turns(test, plan, lines, limits, keepers.reference);
		known = true;
	}
	ExpectedScreen expected{test.output, turns};
	Outcome outcome =
	    TerminalRun(keepers.command, lines, limits, known ? &expected : nullptr).run();
	Judging judging{limits, plan.command_text, true, &lines, known ? &turns : &outcome.turns};
	return judge(test, outcome, judging);
}

// The processors the checker may run on, which taskset or a container may
// make fewer than the machine has.
unsigned processors()
{
	cpu_set_t set;
	CPU_ZERO(&set);
	if (sched_getaffinity(0, sizeof set, &set) == 0)
		return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
	return std::max(1u, std::thread::hardware_concurrency());
}

// Runs the cases, as many at once as asked; each worker ends as soon as
// the checker is told to stop.
std::vector<Verdict> run_all(const std::vector<const dialogue::Case *> &cases, const Plan &plan)
{
	std::vector<Verdict> verdicts(cases.size(), not_run());
	std::atomic<std::size_t> next{0};
	std::mutex failing;
	std::string failure;
	unsigned jobs = plan.options.jobs ? plan.options.jobs : processors();
	std::vector<std::thread> workers;
	for (unsigned w = 0; w < std::min<std::size_t>(jobs, cases.size()); ++w)
		workers.emplace_back([&] {
			Keepers keepers(plan);
			for (std::size_t i; !stop_requested() && (i = next++) < cases.size();) {
				try {
					verdicts[i] = run_case(*cases[i], plan, keepers);
				} catch (const std::exception &e) {
					std::lock_guard lock(failing);
					if (failure.empty())
						failure = e.what();
					request_stop(SIGTERM);
				}
			}
		});
	for (auto &worker : workers)
		worker.join();
	if (!failure.empty())
		throw ReferenceError(failure);
	return verdicts;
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

bool write_file(const std::string &path, const std::string &text)
{
	errno = 0;
	std::ofstream file(path, std::ios::binary);
	file << text;
	file.close();
	if (file)
		return true;
	std::cerr << "exercise-check: " << path
	          << ": cannot be written: " << std::strerror(errno ? errno : EIO) << "\n";
	return false;
}

// A report's file can be written where it is to go, before any case runs.
void check_writable(const std::string &path)
{
	std::string folder =
	    path.find('/') == std::string::npos ? "." : path.substr(0, path.rfind('/') + 1);
	if (access(folder.c_str(), W_OK | X_OK) != 0)
		throw std::runtime_error(path + ": cannot be written: " + std::strerror(errno));
}

std::vector<const dialogue::Case *>
chosen_cases(const dialogue::Table &table, const Options &options, const std::string &table_path)
{
	std::vector<const dialogue::Case *> cases;
	for (const auto &name : options.cases) {
		auto found =
		    std::find_if(table.cases.begin(), table.cases.end(),
		                 [&](const dialogue::Case &test) { return test.name == name; });
		if (found == table.cases.end())
			throw dialogue::TableError(table_path + ": no case named " + name);
		cases.push_back(&*found);
	}
	if (options.cases.empty())
		for (const auto &test : table.cases)
			cases.push_back(&test);
	return cases;
}

// Runs the command at a terminal, and writes into the table where it
// waits for each line: for the cases it passes, and only if it passes all.
int record_turns(const std::string &table_path, const dialogue::Table &table,
                 const std::vector<const dialogue::Case *> &cases, const Plan &plan)
{
	std::vector<std::vector<std::size_t>> recorded(table.cases.size());
	std::vector<const std::vector<std::size_t> *> turns(table.cases.size(), nullptr);
	std::string failures;
	Keepers keepers(plan);
	for (const auto *test : cases) {
		Limits limits = limits_for(*test, plan.options, true);
		limits.disk = plan.disk;
		std::vector<Turn> lines = typed_lines(test->input, nullptr);
		Outcome outcome = TerminalRun(keepers.command, lines, limits).run();
		if (stop_requested())
			return 2;
		Verdict verdict = judge(*test, outcome,
		                        {limits, plan.command_text, true, &lines, &outcome.turns});
		if (!verdict.passed())
			failures += "exercise-check: " + test->name + ": " + verdict.summary + "\n";
		std::size_t index = static_cast<std::size_t>(test - table.cases.data());
		recorded[index] = outcome.turns;
		turns[index] = &recorded[index];
	}
	if (!failures.empty()) {
		std::cerr
		    << failures << "exercise-check: " << table_path
		    << ": no turns written, since the command fails these cases at a terminal\n";
		return 2;
	}
	std::ifstream in(table_path, std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::string updated = dialogue::with_turns(text, table_path, turns);
	std::string temporary = table_path + ".new";
	if (!write_file(temporary, updated))
		return 2;
	if (std::rename(temporary.c_str(), table_path.c_str()) != 0) {
		std::cerr << "exercise-check: " << table_path << ": " << std::strerror(errno)
		          << "\n";
		static_cast<void>(std::remove(temporary.c_str()));
		return 2;
	}
	std::cout << "recorded the turns of " << cases.size()
	          << (cases.size() == 1 ? " case" : " cases") << " in " << table_path << "\n";
	return written_out() ? 0 : 2;
}

// Where the results of a check go, written whatever happens: at once, to
// say it did not finish if the checker is killed; and, if it fails, with
// why and what the cases are worth, once they are known.
struct Results {
	std::string path;
	double max_score = -1;
};

int check_table(const Options &options, Results &results)
{
	if (!options.list && !options.record_turns) {
		if (!options.json.empty() &&
		    !write_file(
		        options.json,
		        json_failure("exercise-check was stopped before it wrote its results", -1)))
			return 2;
		results.path = options.json;
		if (!options.junit.empty())
			check_writable(options.junit);
	}
	std::string table_path = options.table.empty() ? own_table(options.program) : options.table;
	dialogue::Table table = dialogue::read_table(table_path);
	if (table.program != options.program)
		throw dialogue::TableError(table_path + ": the table is for " + table.program +
		                           ", not " + options.program);
	std::vector<const dialogue::Case *> cases = chosen_cases(table, options, table_path);
	results.max_score = 0;
	for (const auto *test : cases)
		results.max_score += test->points;
	if (options.list) {
		for (const auto *test : cases)
			std::cout << test->name << "\n";
		return written_out() ? 0 : 2;
	}
	if (options.pty)
		for (const auto *test : cases) {
			std::string why_not;
			if (typed_lines(test->input, &why_not).empty() && !test->input.empty())
				throw dialogue::TableError(
				    table_path + ":" + std::to_string(test->line) + ": case " +
				    test->name + " cannot be typed at a terminal: " + why_not);
		}

	std::string own = own_program(options.program);
	Command reference;
	if (!own.empty())
		reference = {own, {options.program}};
	std::vector<std::string> words = options.command;
	if (words.empty()) {
		if (own.empty())
			throw CommandError(
			    options.program +
			    ": not one of the checker's own programs: name the command "
			    "to check after the options");
		words = {own};
	}
	Command command = resolve_command(words, options.sandbox ? case_path : nullptr);
	std::string command_text = options.command.empty() ? options.program : options.command[0];
	if (command.path == own && command.argv.size() == 1)
		reference = {}; // the command is the reference itself

	// Without the sandbox, each case's working directory is made under
	// TMPDIR; in it, nothing at all is made outside.
	std::unique_ptr<ScratchDirectory> scratch;
	Setting setting, reference_setting;
	SandboxPlan sandbox, reference_sandbox;
	long long sandbox_disk = 0;
	if (options.sandbox) {
		SandboxRequest request;
		request.pass = options.pass;
		request.terminal = options.pty || options.record_turns;
		request.disk = options.disk;
		if (request.disk < 0)
			for (const auto *test : cases)
				request.disk = std::max<long long>(
				    request.disk,
				    static_cast<long long>(
				        limits_for(*test, options, options.pty).max_output) +
				        disk_margin);
		// No table, given, beside this checker or installed, and not our
		// own program either, where it would tell a case what to write.
		request.hidden = {
		    table_path, std::filesystem::path(own_table(options.program)).parent_path(),
		    "/usr/share/console-exercises", "/usr/local/share/console-exercises"};
		sandbox_disk = request.disk;
		if (!reference.path.empty()) {
			request.terminal = true;
			reference_sandbox = plan_sandbox(reference, request);
			reference_setting.sandbox = &reference_sandbox;
			request.terminal = options.pty || options.record_turns;
		}
		if (command.path != own)
			request.hidden.push_back(own);
		sandbox = plan_sandbox(command, request);
		setting.sandbox = &sandbox;
	} else {
		const char *tmp = std::getenv("TMPDIR");
		scratch = std::make_unique<ScratchDirectory>(tmp && *tmp ? tmp : "/tmp",
		                                             "exercise-check.");
		if (scratch->path().empty())
			throw CommandError(
			    std::string(tmp && *tmp ? tmp : "/tmp") +
			    ": cannot make a working directory: " + std::strerror(errno));
		setting.scratch = reference_setting.scratch = scratch->path();
	}
	Plan plan{options,
	          command,
	          command_text,
	          reference,
	          setting,
	          reference_setting,
	          options.sandbox ? sandbox_disk : 0};
	if (options.record_turns)
		return record_turns(table_path, table, cases, plan);
	if (options.pty && reference.path.empty() && command.path != own) {
		std::size_t without = static_cast<std::size_t>(std::count_if(
		    cases.begin(), cases.end(), [](const auto *test) { return !test->has_turns; }));
		if (without > 0)
			std::cerr
			    << "exercise-check: " << table_path << ": " << without << " of "
			    << cases.size()
			    << " cases have no \"turns\": for those, only the output and the exit "
			       "status are checked at the terminal (--record-turns writes them)\n";
	}

	Run run;
	run.program = options.program;
	run.command = command_text;
	run.started = std::time(nullptr);
	run.verbose = options.verbose;
	run.unsandboxed = !options.sandbox;
	run.show_hidden = options.show_hidden;
	auto began = std::chrono::steady_clock::now();
	std::vector<Verdict> verdicts = run_all(cases, plan);
	run.seconds =
	    std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
	run.interrupted = stop_requested();
	for (std::size_t i = 0; i < cases.size(); ++i) {
		run.results.push_back({cases[i], std::move(verdicts[i])});
		run.points_given = run.points_given || cases[i]->points != 1;
	}

	std::cout << (options.tap ? tap_report() : text_report())->write(run);
	bool written = written_out();
	if (!options.junit.empty())
		written = write_file(options.junit, junit_report()->write(run)) && written;
	if (!options.json.empty())
		written = write_file(options.json, json_report()->write(run)) && written;
	if (!written)
		return 2;
	return tally(run).failed + tally(run).not_run == 0 ? 0 : 1;
}

// SIGINT, SIGTERM and SIGHUP are taken by one thread, which stops the run:
// every running case is ended, the report says so, and the checker then
// ends by the same signal, as a shell expects of an interrupted command.
void take_stopping_signals()
{
	static sigset_t stopping;
	sigemptyset(&stopping);
	for (int signal : {SIGINT, SIGTERM, SIGHUP})
		sigaddset(&stopping, signal);
	pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
	std::thread([] {
		for (;;) {
			int signal = 0;
			if (sigwait(&stopping, &signal) == 0)
				request_stop(signal);
		}
	}).detach();
}

[[noreturn]] void end_by(int signal)
{
	std::cout.flush();
	end_strays();
	static_cast<void>(std::signal(signal, SIG_DFL));
	sigset_t one;
	sigemptyset(&one);
	sigaddset(&one, signal);
	pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
	static_cast<void>(raise(signal));
	_exit(128 + signal);
}

} // namespace

int main(int argc, char **argv)
{
	if (argc > 1 && std::strcmp(argv[1], keeper_argument) == 0)
		keeper_main(argc, argv);
	// Whatever escapes a case's supervisor comes to the checker, which
	// ends it too.
	prctl(PR_SET_CHILD_SUBREAPER, 1);
	static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
	take_stopping_signals();
	int status = 2;
	Results results;
	std::string failure;
	try {
		status = check_table(parse_options(argc, argv), results);
	} catch (const UsageError &e) {
		failure = e.what();
		results.path = e.json;
		std::cerr << "exercise-check: " << failure << "\n" << usage;
	} catch (const std::exception &e) {
		// A command that cannot run, a table that cannot be read, or our
		// own program failing its table.
		failure = e.what();
		std::cerr << "exercise-check: " << failure << "\n";
	}
	if (!failure.empty() && !results.path.empty())
		write_file(results.path,
		           json_failure("exercise-check: " + failure, results.max_score));
	end_strays();
	if (int signal = stop_requested(); signal != 0 && status != 2)
		end_by(signal);
	return status;
}
