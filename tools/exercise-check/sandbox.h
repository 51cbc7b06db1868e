// The sandbox the cases of a command run in, made by bubblewrap (bwrap(1))
// once for each job and kept for the cases it runs one after another.  A
// case sees the system's own directories and the files its command names,
// each one's folder with it, all read-only, with the tables it is judged
// by hidden; a working directory and a /tmp of its own, each of a fixed
// size and emptied after each case; a /dev of its own, its own /proc, no
// network but its own loopback, and a clean environment.  Run as an
// ordinary user, bwrap makes the sandbox with a user namespace of its own;
// run as root, the cases run as the user nobody.
#pragma once

#include "supervise.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace check {

// The sandbox cannot be made, and why, with how to enable it: one line.
struct SandboxError : std::runtime_error {
	using std::runtime_error::runtime_error;
};

struct SandboxRequest {
	std::vector<std::string> pass; // names of variables passed on from the checker's
	long long disk = 0;            // bytes, in each of the case's two directories
	bool terminal = false;         // the cases run at a terminal: TERM is set
	// Files and folders no case may see, such as the tables, wherever they
	// are.
	std::vector<std::string> hidden;
};

// Room a case has on its disk beyond the most it may write by default.
inline constexpr long long disk_margin = 16LL << 20;

// What a case's environment holds, whatever the checker's holds.
inline constexpr const char *case_path = "/usr/local/bin:/usr/bin:/bin";
inline constexpr const char *case_locale = "C.UTF-8";
inline constexpr const char *case_term = "dumb";

// bwrap and all its arguments, then the keeper's (keeper.h) after its
// socket and its mode.  Throws SandboxError where bwrap is not found.
struct SandboxPlan {
	std::vector<std::string> bwrap;
	std::vector<std::string> keeper;
};

SandboxPlan plan_sandbox(const Command &command, const SandboxRequest &request);

// The line for a sandbox that bwrap or the keeper could not make, from
// what they wrote on their standard error.
std::string sandbox_failure(const std::string &said);

} // namespace check
