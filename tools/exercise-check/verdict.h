// The verdict on a case: one kind, the first in order of precedence that
// the run shows, with its words and details, and a hint where the bytes
// show a common mistake.  Every word a report says about a case is made
// here.
#pragma once

#include "case_limits.h"
#include "outcome.h"
#include "screen.h"
#include "table.h"

#include <string>
#include <vector>

namespace check {

// In order of precedence, after `passed`.
enum class Kind {
	passed,
	could_not_start,
	left_running,
	killed_by_signal,
	over_output_limit,
	over_memory_limit,
	over_process_limit,
	over_disk_limit,
	timed_out,
	prompt_not_shown,
	wrong_screen,
	wrong_output,
	wrong_status,
	not_run,
};

// One word for each kind: JUnit's failure type, and the JSON's.
const char *kind_name(Kind kind);

struct Verdict {
	Kind kind = Kind::passed;
	std::string summary; // "wrong output"
	std::string details; // lines, not indented
	std::string hint;    // one sentence, or nothing
	// Two failures with the same key are the same mistake.
	std::string key;
	double seconds = 0;
	bool passed() const { return kind == Kind::passed; }
};

// What the verdict needs besides the case and the run.
struct Judging {
	const Limits &limits;
	std::string command; // as the report names it
	bool terminal = false;
	const std::vector<Turn> *lines = nullptr;
	// The turns the final screen is judged by: the table's, the reference
	// run's, or else the program's own.
	const std::vector<std::size_t> *turns = nullptr;
};

Verdict judge(const dialogue::Case &test, const Outcome &outcome, const Judging &judging);

Verdict not_run();

} // namespace check
