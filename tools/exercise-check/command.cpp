/*
 * Turns a typed command into a path and arguments that can start from another directory, and finds
 * the programs and tables installed with the checker. resolve_command settles on a path, tests the
 * file and then its #! line, and makes paths absolute last, so that its CommandErrors carry the
 * name as typed. own_program relies on own_table: a program counts only if its table can be opened
 * too.
 */
#include "command.h"

#include "proc.h"
#include "verdict.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace check {

namespace {

namespace fs = std::filesystem;

std::string own_directory()
{
	std::string exe = proc::own_executable();
	return exe.empty() ? "." : exe.substr(0, exe.rfind('/'));
}

bool executable_file(const std::string &path)
{
	// stat follows symbolic links, so a link to a program passes; a directory can pass X_OK, hence
	// the S_ISREG test.
	struct stat st {};
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
	       access(path.c_str(), X_OK) == 0;
}

std::string absolute(const std::string &path)
{
	// Works on the text of the path alone: "a/../b" loses "a/.." even if a is a symbolic link.
	std::error_code error;
	fs::path made = fs::absolute(path, error);
	return error ? path : made.lexically_normal().string();
}

// For a script whose #! line ends in a carriage return: why it cannot
// start, or nothing.
std::string script_hint(const std::string &path)
{
	std::ifstream file(path, std::ios::binary);
	std::string first;
	if (!file || !std::getline(file, first) || !first.starts_with("#!"))
		return {};
	// getline drops the newline but keeps a carriage return before it.
	if (first.ends_with('\r'))
		return "its #! line ends with a carriage return (\\r), so the system looks for an "
		       "interpreter whose name ends in one: the file has Windows line ends; "
		       "convert it with dos2unix, or sed -i 's/\\r$//'";
	return {};
}

// The #! line's interpreter, if the file is a script: what the kernel will
// try to start.
void check_interpreter(const std::string &name, const std::string &path)
{
	std::ifstream file(path, std::ios::binary);
	std::string first;
	// An empty file or a binary passes here.
	if (!std::getline(file, first) || !first.starts_with("#!"))
		return;
	std::string hint = script_hint(path);
	if (!hint.empty())
		throw CommandError(name + ": " + hint);
	// Takes the first word only: "#!/usr/bin/env python3" has /usr/bin/env tested, not python3.
	std::istringstream words(first.substr(2));
	std::string interpreter;
	words >> interpreter;
	if (interpreter.empty())
		throw CommandError(name + ": its #! line names no interpreter");
	if (!executable_file(interpreter))
		throw CommandError(name + ": its #! line names " + interpreter +
		                   ", which is not a program here");
}

} // namespace

Command resolve_command(const std::vector<std::string> &words, const char *search)
{
	const std::string &name = words.at(0);
	std::string path;
	if (name.find('/') != std::string::npos) {
		path = name;
	} else {
		const char *own_search = search ? search : std::getenv("PATH");
		std::istringstream dirs(own_search ? own_search : "/usr/local/bin:/usr/bin:/bin");
		// The first match ends the search; an empty entry, as in "/a::/b", means the current
		// directory.
		for (std::string dir; path.empty() && std::getline(dirs, dir, ':');) {
			std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
			if (executable_file(candidate))
				path = candidate;
		}
		if (path.empty())
			throw CommandError(name + ": command not found (not in " +
			                   (search ? std::string(search) + ", the cases' PATH)"
			                           : std::string("PATH)")));
	}
	struct stat st {};
	if (stat(path.c_str(), &st) != 0)
		throw CommandError(name + ": " + std::strerror(errno));
	// Tested before access, since directories usually have execute permission and would pass it.
	if (S_ISDIR(st.st_mode))
		throw CommandError(name + ": is a directory");
	if (access(path.c_str(), X_OK) != 0)
		throw CommandError(name + ": not executable (chmod +x " + name +
		                   ", or name its interpreter first, as in python3 " + name + ")");
	check_interpreter(name, path);

	// argv[0] stays as typed; only the path to start is made absolute.
	Command command{absolute(path), words};
	for (std::size_t i = 1; i < command.argv.size(); ++i) {
		std::string &arg = command.argv[i];
		std::error_code error;
		// With sol.py in /home/u, "sol.py" becomes "/home/u/sol.py"; a word that names nothing
		// here stays plain text, and so does an option.
		if (!arg.empty() && arg[0] != '/' && arg[0] != '-' && fs::exists(arg, error))
			arg = absolute(arg);
	}
	return command;
}

std::string own_program(const std::string &program)
{
	std::string beside = own_directory() + "/" + program;
	return executable_file(beside) && std::ifstream(own_table(program)) ? beside : "";
}

std::string own_table(const std::string &program)
{
	// The build tree lays the tables out as an installation does.
	std::string installed =
	    fs::path(own_directory() + "/../share/console-exercises/dialogues/" + program + ".json")
	        .lexically_normal()
	        .string();
	if (std::ifstream(installed))
		return installed;
	// Returned without a test that it exists, so own_program opens the result itself.
	return std::string(EXERCISES_DIALOGUE_DIR) + "/" + program + ".json";
}

} // namespace check
