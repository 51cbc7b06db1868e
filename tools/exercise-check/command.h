// What a run needs found before any case runs: the command to check,
// ready to start in another directory, and our own programs and tables.
#pragma once

#include "supervise.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace check {

// A command that cannot run: one line that names it and says why.
struct CommandError : std::runtime_error {
	using std::runtime_error::runtime_error;
};

// The command looked up as a shell would, in `search` (the cases' own
// PATH, in the sandbox) or else in PATH, with its path and each argument
// that names a file or folder here made absolute, since each case runs in
// a directory of its own.  Throws CommandError for one that does not
// exist, is not executable, or names an interpreter that cannot start.
Command resolve_command(const std::vector<std::string> &words, const char *search = nullptr);

// Our own `program`: the one beside the checker, if the checker has its
// table; empty otherwise.  Nothing is looked up in PATH, where a program of
// the same name may be anything.
std::string own_program(const std::string &program);

// `program`'s own table, where an installation has it, and a build tree.
std::string own_table(const std::string &program);

} // namespace check
