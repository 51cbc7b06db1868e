#include "verdict.h"

#include "difference.h"
#include "keeper.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>

namespace check {

namespace {

// The input shown under a failed case, and a line of standard error, are
// cut after this many characters; standard error after this many lines.
constexpr std::size_t input_chars_max = 240;
constexpr std::size_t error_lines_max = 20;
constexpr std::size_t error_chars_max = 160;

std::string seconds_text(double value)
{
	std::ostringstream text;
	text << value << " s";
	return text.str();
}

// "512 MiB", or the bytes where they are no whole number of KiB.
std::string bytes_text(long long bytes)
{
	const char *units[] = {"GiB", "MiB", "KiB"};
	for (int i = 0; i < 3; ++i) {
		long long unit = 1LL << (10 * (3 - i));
		if (bytes >= unit && bytes % unit == 0)
			return std::to_string(bytes / unit) + " " + units[i];
	}
	return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string signal_name(int number)
{
	const char *abbrev = sigabbrev_np(number);
	std::string name =
	    abbrev ? std::string("SIG") + abbrev : "signal " + std::to_string(number);
	// "Floating point exception" says nothing of what is most often the
	// cause, an integer divided by zero.
	if (number == SIGFPE)
		return name + " (an arithmetic error, such as a division by zero)";
	const char *description = sigdescr_np(number);
	return description ? name + " (" + description + ")" : name;
}

std::string in_quotes(std::string_view bytes)
{
	std::string text(1, '"');
	text += escape(bytes);
	text += '"';
	return text;
}

// Text for a person, as it stands where it is printable UTF-8.
std::string readable(const std::string &text)
{
	bool plain = dialogue::is_utf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
		             return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
	             });
	return plain ? text : escape(text);
}

std::string tail(const std::string &text, std::size_t most)
{
	return text.size() > most ? "..." + text.substr(text.size() - most) : text;
}

std::string error_lines(const std::string &err, bool cut)
{
	if (err.empty())
		return {};
	std::string shown = "standard error (" + std::string(cut ? "its first " : "") +
	                    std::to_string(err.size()) + " bytes):\n";
	std::istringstream lines(err);
	std::size_t count = 0;
	for (std::string line; std::getline(lines, line); ++count) {
		if (count == error_lines_max) {
			shown += "  ...\n";
			break;
		}
		shown += "  " + escape_cut(line, error_chars_max) + "\n";
	}
	return shown;
}

bool all_blanks(const std::string &text)
{
	return !text.empty() && text.find_first_not_of(' ') == std::string::npos;
}

std::string utf8_of_bytes(const std::string &bytes)
{
	std::string out;
	for (char c : bytes) {
		auto byte = static_cast<unsigned char>(c);
		out += static_cast<char>(0xc0 | byte >> 6);
		out += static_cast<char>(0x80 | (byte & 0x3f));
	}
	return out;
}

// A common mistake, recognised from the first difference in the output.
std::string output_hint(const dialogue::Case &test, const Outcome &outcome, bool terminal)
{
	const std::string &expected = test.output, &actual = outcome.out;
	Edit edit = first_edit(expected, actual);
	std::size_t at = edit.at + edit.actual.size();
	if (edit.expected.empty() && edit.actual == "\r" && at < actual.size() &&
	    actual[at] == '\n')
		return "the lines end with CR LF (\\r\\n) where \\n alone is expected";
	if (!edit.expected.empty() &&
	    std::all_of(edit.expected.begin(), edit.expected.end(),
	                [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
	    edit.actual == utf8_of_bytes(edit.expected))
		return "the byte " + in_quotes(edit.expected) + " was written as UTF-8 (" +
		       in_quotes(edit.actual) +
		       ", a character made of more bytes): write the byte itself, not a character";
	if (!terminal && !outcome.err.empty()) {
		// What is missing: the bytes left out, or else the line they are on.
		std::string missing = edit.expected;
		if (!edit.actual.empty()) {
			std::size_t end = expected.find('\n', edit.at);
			missing = expected.substr(edit.at - edit.before.size(),
			                          end == std::string::npos
			                              ? std::string::npos
			                              : end + 1 - (edit.at - edit.before.size()));
		}
		if (missing.size() > 1 && outcome.err.find(missing) != std::string::npos)
			return in_quotes(missing) + " was written to standard error: the table "
			                            "expects it on standard output";
	}
	if ((edit.before.ends_with("e+") || edit.before.ends_with("e-")) && edit.expected == "0" &&
	    edit.actual.empty())
		return "the exponent has two digits where three are expected: C's printf writes at "
		       "least two, this program always three";
	if (all_blanks(edit.expected) && edit.actual.empty())
		return edit.before.empty()
		           ? "a blank is missing at the start of a line"
		           : "a blank is missing after " + in_quotes(tail(edit.before, 40));
	if (all_blanks(edit.actual) && edit.expected.empty())
		return edit.before.empty()
		           ? "an extra blank at the start of a line"
		           : "an extra blank after " + in_quotes(tail(edit.before, 40));
	if (edit.expected == "\n" && edit.actual.empty() && at == actual.size() &&
	    edit.at + 1 == expected.size())
		return "the output lacks its final newline";
	return {};
}

// Compares what was written with what should have been, for a run that
// ended early: what it wrote before, or that it wrote all of it.
std::string output_so_far(const dialogue::Case &test, const Outcome &outcome)
{
	if (outcome.out == test.output)
		return "it had written all of the expected output\n";
	return "output so far:\n" + compare(test.output, outcome.out, "output");
}

std::string typed_at(const std::vector<Turn> *lines, std::size_t turn)
{
	if (lines && turn < lines->size())
		return "line " + std::to_string(turn + 1) + " (" + in_quotes((*lines)[turn].read) +
		       ")";
	return "the end of the input (Ctrl-D)";
}

} // namespace

const char *kind_name(Kind kind)
{
	switch (kind) {
	case Kind::passed:
		return "passed";
	case Kind::could_not_start:
		return "could_not_start";
	case Kind::left_running:
		return "left_a_process_running";
	case Kind::killed_by_signal:
		return "killed_by_a_signal";
	case Kind::over_output_limit:
		return "over_the_output_limit";
	case Kind::over_memory_limit:
		return "over_the_memory_limit";
	case Kind::over_process_limit:
		return "over_the_process_limit";
	case Kind::over_disk_limit:
		return "over_the_disk_limit";
	case Kind::timed_out:
		return "timed_out";
	case Kind::prompt_not_shown:
		return "prompt_not_on_the_screen";
	case Kind::wrong_screen:
		return "wrong_screen";
	case Kind::wrong_output:
		return "wrong_output";
	case Kind::wrong_status:
		return "wrong_exit_status";
	case Kind::not_run:
		return "not_run";
	}
	return "unknown";
}

std::string script_hint(const std::string &path)
{
	std::ifstream file(path, std::ios::binary);
	std::string first;
	if (!file || !std::getline(file, first) || !first.starts_with("#!"))
		return {};
	if (first.ends_with('\r'))
		return "its #! line ends with a carriage return (\\r), so the system looks for an "
		       "interpreter whose name ends in one: the file has Windows line ends; "
		       "convert it with dos2unix, or sed -i 's/\\r$//'";
	return {};
}

Verdict not_run()
{
	Verdict verdict;
	verdict.kind = Kind::not_run;
	verdict.summary = "not run: the check was interrupted";
	verdict.key = verdict.summary;
	return verdict;
}

Verdict judge(const dialogue::Case &test, const Outcome &outcome, const Judging &judging)
{
	Verdict verdict;
	verdict.seconds = outcome.seconds;
	const Limits &limits = judging.limits;
	std::string main;
	bool output_differs = outcome.out != test.output;
	std::string final_screen;
	if (judging.terminal && judging.lines && judging.turns)
		final_screen = expected_screen(test.output, *judging.lines, *judging.turns,
		                               judging.turns->size());

	auto set = [&](Kind kind, std::string summary) {
		verdict.kind = kind;
		verdict.summary = std::move(summary);
	};
	switch (outcome.end) {
	case End::not_started:
		set(Kind::could_not_start, "could not start " + judging.command + ": " +
		                               std::strerror(outcome.start_errno));
		if (outcome.start_errno == ENOENT)
			verdict.hint = script_hint(judging.command);
		break;
	case End::supervision_lost:
		set(Kind::left_running, "killed the checker's process that watches over it (the "
		                        "checker ended all it had started)");
		break;
	case End::interrupted:
		return not_run();
	case End::output_over_limit:
		set(Kind::over_output_limit, "wrote more than the " +
		                                 std::to_string(limits.max_output) +
		                                 " bytes of output allowed");
		main = output_so_far(test, outcome);
		break;
	case End::error_over_limit:
		set(Kind::over_output_limit, "wrote more than the " +
		                                 std::to_string(limits.max_error) +
		                                 " bytes allowed on standard error");
		main = output_so_far(test, outcome);
		break;
	case End::memory_over_limit:
		set(Kind::over_memory_limit, "used more than the " + bytes_text(limits.memory) +
		                                 " of memory allowed (the checker ended it)");
		main = output_so_far(test, outcome);
		break;
	case End::processes_over_limit:
		set(Kind::over_process_limit,
		    "ran more than the " + std::to_string(limits.processes) +
		        " processes and threads allowed at once (the checker ended it)");
		main = output_so_far(test, outcome);
		break;
	case End::files_over_limit:
		set(Kind::over_disk_limit, "made more than the " + std::to_string(case_files_max) +
		                               " files allowed in its working directory and /tmp "
		                               "(the checker ended it)");
		main = output_so_far(test, outcome);
		break;
	case End::timed_out:
		if (outcome.kept_working)
			set(Kind::timed_out, "still working after " +
			                         seconds_text(10 * limits.timeout) +
			                         ", ten times the " + seconds_text(limits.timeout) +
			                         " it may sit idle");
		else
			set(Kind::timed_out, "timed out after " + seconds_text(limits.timeout));
		main = output_so_far(test, outcome);
		break;
	case End::reads_past_input:
		set(Kind::timed_out,
		    "still waiting for input after all of it was typed, and Ctrl-D " +
		        std::to_string(end_presses_max) + " times");
		main = output_so_far(test, outcome);
		break;
	case End::signalled:
		if (outcome.status == SIGXCPU ||
		    (outcome.status == SIGKILL && limits.cpu_seconds > 0 &&
		     outcome.cpu_seconds >= static_cast<double>(limits.cpu_seconds))) {
			// SIGKILL comes a second after SIGXCPU, to a program that
			// caught it or raised its own limit.
			set(Kind::timed_out,
			    "used the " + std::to_string(limits.cpu_seconds) +
			        " s of CPU time allowed (killed by " +
			        (outcome.status == SIGXCPU ? "SIGXCPU" : "SIGKILL") + ")");
		} else if (outcome.status == SIGXFSZ && limits.file_size > 0) {
			set(Kind::over_disk_limit, "wrote a file larger than the " +
			                               bytes_text(limits.file_size) +
			                               " allowed (killed by SIGXFSZ)");
		} else {
			set(Kind::killed_by_signal,
			    "killed by signal " + signal_name(outcome.status));
			if (outcome.status == SIGFPE)
				verdict.hint =
				    "an integer division or remainder by zero ends a program with "
				    "SIGFPE: test the divisor before dividing";
		}
		main = output_so_far(test, outcome);
		break;
	case End::exited:
		break;
	}
	// Before every verdict but one it could not be started.
	if (outcome.left_running && (verdict.passed() || verdict.kind > Kind::left_running)) {
		set(Kind::left_running,
		    "left a process running after it ended (the checker ended it)");
		main = output_differs ? "its output was wrong too:\n" +
		                            compare(test.output, outcome.out, "output")
		                      : "";
	}
	const ScreenFault &fault = outcome.fault;
	if (verdict.kind == Kind::passed && fault.kind != ScreenFault::Kind::none) {
		if (fault.kind == ScreenFault::Kind::short_of) {
			set(Kind::prompt_not_shown,
			    "prompt not on the screen while the program waits for input" +
			        std::string(fault.closed_output ? " (it closed its standard output)"
			                                        : ""));
			if (!fault.closed_output)
				verdict.hint =
				    "what the program wrote before it reads is still in its output "
				    "buffer, or "
				    "written only after the read: flush standard output before "
				    "reading "
				    "(fflush(stdout) in C, print(..., flush=True) in Python)";
		} else {
			set(Kind::wrong_screen, "wrong screen");
		}
		main = "before " + typed_at(judging.lines, fault.turn) +
		       " is typed, the screen should show:\n" +
		       compare(fault.expected, fault.shown, "screen");
	}
	if (verdict.kind == Kind::passed && output_differs) {
		set(Kind::wrong_output, "wrong output");
		main = compare(test.output, outcome.out, "output");
		verdict.hint = output_hint(test, outcome, judging.terminal);
	}
	if (verdict.kind == Kind::passed && judging.terminal && outcome.screen != final_screen) {
		set(Kind::wrong_screen, "wrong screen");
		main = compare(final_screen, outcome.screen, "screen");
	}
	bool status_differs = outcome.end == End::exited && outcome.status != test.status;
	std::string status_text = "exit status " + std::to_string(outcome.status) + ", expected " +
	                          std::to_string(test.status);
	if (verdict.kind == Kind::passed && status_differs)
		set(Kind::wrong_status, status_text);
	else if (status_differs)
		main += "and " + status_text + "\n";
	if (verdict.passed())
		return verdict;

	// The key leaves out what belongs to one case alone, as its input and,
	// for a program that never got as far as its output, what it wrote.
	verdict.key = verdict.summary + '\x03';
	if (verdict.kind == Kind::prompt_not_shown ||
	    (verdict.kind == Kind::wrong_screen && fault.kind != ScreenFault::Kind::none))
		verdict.key += difference_key(fault.expected, fault.shown);
	else if (verdict.kind == Kind::wrong_output)
		verdict.key += difference_key(test.output, outcome.out);
	else if (verdict.kind == Kind::wrong_screen)
		verdict.key += difference_key(final_screen, outcome.screen);

	if (outcome.disk_full)
		main += "its working directory or /tmp was full: each holds " +
		        bytes_text(limits.disk) + " (--disk)\n";
	std::string details;
	if (!test.why.empty())
		details += "why: " + readable(test.why) + "\n";
	details += "input: \"" + escape_cut(test.input, input_chars_max) + "\"\n";
	details += main;
	if (!judging.terminal)
		details += error_lines(outcome.err, outcome.end == End::error_over_limit);
	verdict.details = std::move(details);
	return verdict;
}

} // namespace check
