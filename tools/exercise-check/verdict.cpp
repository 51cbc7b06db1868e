#include "verdict.h"

#include "difference.h"
#include "keeper.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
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
	                    count_of(err.size(), "byte", "bytes") + "):\n";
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

// The exponents of the numbers on a line, as they are written: "006" for
// 1.22103e+006.
std::vector<std::string_view> exponents(std::string_view line)
{
	auto digit = [&](std::size_t i) {
		return i < line.size() && line[i] >= '0' && line[i] <= '9';
	};
	std::vector<std::string_view> found;
	for (std::size_t i = 1; i + 2 < line.size(); ++i) {
		if ((line[i] != 'e' && line[i] != 'E') || !digit(i - 1) ||
		    (line[i + 1] != '+' && line[i + 1] != '-') || !digit(i + 2))
			continue;
		std::size_t end = i + 2;
		while (digit(end))
			++end;
		found.push_back(line.substr(i + 2, end - i - 2));
	}
	return found;
}

// Whether the numbers of the actual line have two-digit exponents where
// the expected line's have three, whatever else differs.
bool two_digit_exponents(std::string_view expected, std::string_view actual)
{
	std::vector<std::string_view> ours = exponents(expected), theirs = exponents(actual);
	bool shorter = false;
	if (ours.empty() || ours.size() != theirs.size())
		return false;
	for (std::size_t i = 0; i < ours.size(); ++i) {
		bool two = theirs[i].size() == 2 && ours[i].size() == 3 && ours[i][0] == '0' &&
		           ours[i].substr(1) == theirs[i];
		if (!two && ours[i] != theirs[i])
			return false;
		shorter = shorter || two;
	}
	return shorter;
}

// The line of `text` that byte `at` is on.
std::string_view line_at(std::string_view text, std::size_t at)
{
	std::size_t start = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
	start = start == std::string_view::npos ? 0 : start + 1;
	std::size_t end = text.find('\n', at);
	return text.substr(start, end == std::string_view::npos ? std::string_view::npos
	                                                        : end + 1 - start);
}

// Of the expected output, what standard error holds in place of the
// output at the first difference: the bytes left out, or else the line
// they are on, or the end of that line from a blank on (the result after a
// prompt, say).
std::string written_to_error(const std::string &expected, const Edit &edit, const std::string &err)
{
	// Beyond this, a line is not searched for each of its ends.
	constexpr std::size_t line_max = 4096;
	std::size_t start = edit.at - edit.before.size();
	std::string_view line = line_at(expected, edit.at);
	std::vector<std::string_view> missing;
	if (edit.actual.empty())
		missing.push_back(edit.expected);
	missing.push_back(line);
	for (std::size_t from = 1;
	     line.size() <= line_max && from <= edit.at - start && from < line.size(); ++from)
		if (line[from - 1] == ' ' || line[from] == ' ')
			missing.push_back(line.substr(from));
	for (std::string_view bytes : missing)
		if (bytes.size() > 1 && err.find(bytes) != std::string::npos)
			return std::string(bytes);
	return {};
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
		return "the byte " + quoted(edit.expected) + " was written as UTF-8 (" +
		       quoted(edit.actual) +
		       ", a character made of more bytes): write the byte itself, not a character";
	if (!terminal && !outcome.err.empty()) {
		std::string missing = written_to_error(expected, edit, outcome.err);
		if (!missing.empty())
			return quoted(missing) +
			       " was written to standard error: the table expects it "
			       "on standard output";
	}
	std::size_t first = 0;
	while (first < expected.size() && first < actual.size() && expected[first] == actual[first])
		++first;
	if (two_digit_exponents(line_at(expected, first), line_at(actual, first)))
		return "the exponent has two digits where three are expected: C's printf writes at "
		       "least two, this program always three";
	if (all_blanks(edit.expected) && edit.actual.empty())
		return edit.before.empty()
		           ? "a blank is missing at the start of a line"
		           : "a blank is missing after " + quoted(tail(edit.before, 40));
	if (all_blanks(edit.actual) && edit.expected.empty())
		return edit.before.empty()
		           ? "an extra blank at the start of a line"
		           : "an extra blank after " + quoted(tail(edit.before, 40));
	if (edit.expected == "\n" && edit.actual.empty() && at == actual.size() &&
	    edit.at + 1 == expected.size())
		return "the output lacks its final newline";
	return {};
}

// The program waits with less on the screen than it should.  Before the
// first line that is a prompt still in its buffer (or written after the
// read); once a line is typed, with nothing written since its echo, it may
// as well be a read that goes on past the line.
std::string waiting_hint(const dialogue::Case &test, const ScreenFault &fault,
                         const Judging &judging)
{
	std::string flush = "flush standard output before reading (fflush(stdout) in C, "
	                    "print(..., flush=True) in Python)";
	std::size_t turn = fault.turn;
	if (turn == 0 || !judging.lines || !judging.turns || turn > judging.lines->size() ||
	    turn > judging.turns->size())
		return "what the program wrote before it reads is still in its output buffer, or "
		       "written only after the read: " +
		       flush;
	const Turn &typed = (*judging.lines)[turn - 1];
	std::string echoed =
	    expected_screen(test.output, *judging.lines, *judging.turns, turn - 1) +
	    on_screen(typed.read);
	if (fault.shown != echoed)
		return "what the program wrote before it reads is still in its output buffer, or "
		       "written only after the read: " +
		       flush;
	return "after line " + std::to_string(turn) + " (" + quoted(typed.read) +
	       ") the program wrote nothing and waits for more: a scanf format that ends in a "
	       "blank or \\n, as scanf(\"%d\\n\", ...) does, reads on past the end of the line "
	       "until something that is no blank is typed, so leave the blank or \\n out; or, if "
	       "it did write something, " +
	       flush;
}

// Compares what was written with what should have been, for a run that
// ended early: what it wrote before, or that it wrote all of it.
std::string output_so_far(const dialogue::Case &test, const Outcome &outcome)
{
	if (!first_mismatch(test.output, outcome.out, test.compare).found)
		return "it had written all of the expected output\n";
	return "output so far:\n" + compare(test.output, outcome.out, "output", test.compare);
}

// What the table's "compare" lets go uncounted, for the verdict's line:
// "compared by "line-ends" and "numbers" within absolute 0.01".
std::string compared_by(const dialogue::Comparison &how)
{
	std::vector<const char *> names = how.names();
	std::string words = "compared by";
	for (std::size_t i = 0; i < names.size(); ++i)
		words += std::string(i == 0                  ? " "
		                     : i + 1 == names.size() ? " and "
		                                             : ", ") +
		         "\"" + names[i] + "\"";
	auto number = [](double value) {
		std::ostringstream text;
		text << value;
		return text.str();
	};
	if (how.numbers && (how.absolute > 0 || how.relative > 0)) {
		words += " within";
		if (how.absolute > 0)
			words += " absolute " + number(how.absolute);
		if (how.absolute > 0 && how.relative > 0)
			words += " or";
		if (how.relative > 0)
			words += " relative " + number(how.relative);
	}
	return words;
}

// At a terminal, for a comparison that lets differences go: the first turn
// whose screen is not, as it counts them, what a person should see, from
// the output written by each turn.
ScreenFault screen_fault_by(const dialogue::Case &test, const Outcome &outcome,
                            const Judging &judging)
{
	ScreenFault fault;
	if (!judging.lines || !judging.turns)
		return fault;
	std::size_t turns = std::min(judging.turns->size(), outcome.turns.size());
	for (std::size_t turn = 0; turn < turns; ++turn) {
		std::string expected =
		    expected_screen(test.output, *judging.lines, *judging.turns, turn);
		std::string shown =
		    expected_screen(outcome.out, *judging.lines, outcome.turns, turn);
		if (!first_mismatch(expected, shown, test.compare).found)
			continue;
		fault.kind = begins(expected, shown, test.compare) ? ScreenFault::Kind::short_of
		                                                   : ScreenFault::Kind::differs;
		fault.turn = turn;
		fault.expected = std::move(expected);
		fault.shown = std::move(shown);
		fault.closed_output = outcome.fault.closed_output;
		break;
	}
	return fault;
}

std::string typed_at(const std::vector<Turn> *lines, std::size_t turn)
{
	if (lines && turn < lines->size())
		return "line " + std::to_string(turn + 1) + " (" + quoted((*lines)[turn].read) +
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
	const dialogue::Comparison &how = test.compare;
	Mismatch mismatch = first_mismatch(test.output, outcome.out, how);
	bool output_differs = mismatch.found;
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
		break;
	case End::supervision_lost:
		set(Kind::left_running, "killed the checker's process that watches over it (the "
		                        "checker ended all it had started)");
		break;
	case End::interrupted:
		return not_run();
	case End::output_over_limit:
		set(Kind::over_output_limit, "wrote more than the " +
		                                 count_of(limits.max_output, "byte", "bytes") +
		                                 " of output allowed");
		main = output_so_far(test, outcome);
		break;
	case End::error_over_limit:
		set(Kind::over_output_limit, "wrote more than the " +
		                                 count_of(limits.max_error, "byte", "bytes") +
		                                 " allowed on standard error");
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
		                            compare(test.output, outcome.out, "output", how)
		                      : "";
	}
	// The run kept the first turn whose screen differs at all; a way of
	// comparing that lets differences go judges each turn itself.
	const ScreenFault &fault = judging.terminal && !how.exact()
	                               ? screen_fault_by(test, outcome, judging)
	                               : outcome.fault;
	if (verdict.kind == Kind::passed && fault.kind != ScreenFault::Kind::none) {
		if (fault.kind == ScreenFault::Kind::short_of) {
			set(Kind::prompt_not_shown,
			    "prompt not on the screen while the program waits for input" +
			        std::string(fault.closed_output ? " (it closed its standard output)"
			                                        : ""));
			if (!fault.closed_output)
				verdict.hint = waiting_hint(test, fault, judging);
		} else {
			set(Kind::wrong_screen, "wrong screen");
		}
		main = "before " + typed_at(judging.lines, fault.turn) +
		       " is typed, the screen should show:\n" +
		       compare(fault.expected, fault.shown, "screen", how);
	}
	std::string by = how.exact() ? "" : " (" + compared_by(how) + ")";
	if (verdict.kind == Kind::passed && output_differs) {
		set(Kind::wrong_output, "wrong output" + by);
		main = compare(test.output, outcome.out, "output", how);
		// A hint reads the first difference of the bytes: only where it counts.
		Mismatch exact = first_mismatch(test.output, outcome.out, {});
		if (exact.expected == mismatch.expected && exact.actual == mismatch.actual)
			verdict.hint = output_hint(test, outcome, judging.terminal);
	}
	if (verdict.kind == Kind::passed && judging.terminal &&
	    first_mismatch(final_screen, outcome.screen, how).found) {
		set(Kind::wrong_screen, "wrong screen" + by);
		main = compare(final_screen, outcome.screen, "screen", how);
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
	// for a program that never got as far as its output, what it wrote; a
	// hint names the mistake, whatever else differs.
	verdict.key = verdict.summary + '\x03';
	if (!verdict.hint.empty())
		verdict.key += "hint\x03" + verdict.hint;
	else if (verdict.kind == Kind::prompt_not_shown ||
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
	details += "input: " + quoted(test.input, input_chars_max) + "\n";
	details += main;
	if (!judging.terminal)
		details += error_lines(outcome.err, outcome.end == End::error_over_limit);
	verdict.details = std::move(details);
	return verdict;
}

} // namespace check
