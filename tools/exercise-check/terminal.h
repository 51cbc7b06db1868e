// A case run on a pseudo-terminal, typed at a line at a time as a person
// types: each line once the program waits for it, then Ctrl-D each time it
// reads on at the end.  Standard output and standard error both go to the
// screen.  Given the turns at which a person should see what, the screen
// is compared each time the program waits.
#pragma once

#include "outcome.h"
#include "screen.h"
#include "supervise.h"

#include <string>
#include <vector>

namespace check {

// What the screen should show: the table's output and where its turns are.
struct ExpectedScreen {
	const std::string &output;
	const std::vector<std::size_t> &turns;
};

class TerminalRun {
public:
	TerminalRun(Supervisor &supervisor, const std::vector<Turn> &lines, const Limits &limits,
	            const ExpectedScreen *expected = nullptr);
	Outcome run();

private:
	bool open_terminal();
	bool read_screen();
	bool settle();
	bool settle_with_echo();
	void type_next();
	void compare_screen(pid_t pid);
	std::string output_so_far() const;

	Supervisor &supervisor_;
	const std::vector<Turn> &lines_;
	const Limits &limits_;
	const ExpectedScreen *expected_;

	Fd master_;
	Fd slave_;
	// The program's side, held open to the case's end: once the program
	// has closed its own, a read of this side may fail while the last of
	// its output is still on its way.  Opened again rather than kept from
	// openpty, so that it alone is non-blocking and a mark written through
	// it can never stall the checker.
	Fd program_side_;
	std::string terminal_name_; // /dev/pts/N
	bool master_open_ = true;
	bool over_limit_ = false;

	Outcome outcome_;
	std::size_t turn_ = 0;
	std::size_t end_presses_ = 0;
	// The screen is the program's output and the echo of what was typed;
	// `shown_` is the output alone up to the last turn, and the output
	// after it begins at `echo_end_` on the screen.
	std::string shown_;
	std::size_t echo_end_ = 0;
};

} // namespace check
