#include "sandbox.h"

#include "keeper.h"
#include "proc.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace check {

namespace {

namespace fs = std::filesystem;

// Who the cases run as when the checker runs as root: nobody and nogroup,
// as Debian and most systems number them.
constexpr int case_user_id = 65534;
// Where the keeper, which is the checker's own program, is in the sandbox.
constexpr const char *keeper_inside = "/run/exercise-check";
// The system's own directories, read-only; on most systems today the
// top-level ones are links into /usr.
const char *const system_directories[] = {"/usr", "/etc"};
const char *const top_level_links[] = {"/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32"};

std::string lexical(const std::string &path)
{
	std::error_code error;
	fs::path made = fs::absolute(path, error);
	std::string text = (error ? fs::path(path) : made).lexically_normal().string();
	while (text.size() > 1 && text.back() == '/')
		text.pop_back();
	return text;
}

std::string real(const std::string &path)
{
	std::error_code error;
	fs::path made = fs::canonical(path, error);
	return error ? lexical(path) : made.string();
}

bool inside(const std::string &path, const std::string &folder)
{
	return path == folder || folder == "/" ||
	       (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
	        path[folder.size()] == '/');
}

std::string find_bwrap()
{
	const char *search = std::getenv("PATH");
	std::istringstream dirs(search && *search ? search : "/usr/local/bin:/usr/bin:/bin");
	for (std::string dir; std::getline(dirs, dir, ':');) {
		std::string candidate = (dir.empty() ? "." : dir) + "/bwrap";
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
	}
	return {};
}

// A folder seen in the sandbox: `source` on this machine, at `inside` in
// the sandbox.
struct Seen {
	std::string source;
	std::string at;
};

class Arguments {
public:
	void add(std::initializer_list<std::string> words)
	{
		words_.insert(words_.end(), words.begin(), words.end());
	}
	// The folders above `path` that the sandbox does not have yet, each
	// made open to all: bwrap makes them open to their owner alone, who,
	// when the checker runs as root, is not the user the cases run as.
	void add_folders_above(const std::string &path, const std::vector<Seen> &seen)
	{
		std::vector<std::string> above;
		for (fs::path up = fs::path(path).parent_path();
		     up != up.root_path() && !up.empty(); up = up.parent_path())
			above.push_back(up.string());
		for (auto at = above.rbegin(); at != above.rend(); ++at) {
			if (std::find(made_.begin(), made_.end(), *at) != made_.end() ||
			    std::any_of(seen.begin(), seen.end(),
			                [&](const Seen &s) { return inside(*at, s.at); }))
				continue;
			add({"--perms", "0755", "--dir", *at});
			made_.push_back(*at);
		}
	}
	std::vector<std::string> take() { return std::move(words_); }

private:
	std::vector<std::string> words_;
	std::vector<std::string> made_;
};

// The folders a case is shown of its command: each named file's folder,
// and a file alone where its folder is / or the teacher's home.
void show_command(const Command &command, std::vector<Seen> &seen, Arguments &arguments,
                  std::vector<std::string> &readable)
{
	std::vector<std::string> named{command.path};
	for (std::size_t i = 1; i < command.argv.size(); ++i) {
		std::error_code error;
		if (command.argv[i].starts_with('/') && fs::exists(command.argv[i], error)) {
			named.push_back(command.argv[i]);
			readable.push_back(command.argv[i]);
		}
	}
	const char *home = std::getenv("HOME");
	std::string home_dir = home && *home ? real(home) : std::string();
	std::vector<Seen> wanted;
	for (const auto &path : named) {
		// The system's own directories are there as on this machine, links
		// and all.
		if (std::any_of(seen.begin(), seen.end(),
		                [&](const Seen &s) { return inside(real(path), s.source); }))
			continue;
		for (const std::string &form : {lexical(path), real(path)}) {
			if (std::any_of(seen.begin(), seen.end(),
			                [&](const Seen &s) { return inside(form, s.at); }))
				continue;
			std::error_code error;
			bool folder = fs::is_directory(form, error);
			std::string dir = folder ? form : fs::path(form).parent_path().string();
			if (dir.empty() || dir == "/" || real(dir) == home_dir) {
				if (!folder)
					wanted.push_back({real(form), form});
				continue;
			}
			wanted.push_back({real(dir), dir});
		}
	}
	// Outer folders first; one inside another is seen already.
	std::sort(wanted.begin(), wanted.end(),
	          [](const Seen &a, const Seen &b) { return a.at.size() < b.at.size(); });
	for (const auto &w : wanted) {
		if (std::any_of(seen.begin(), seen.end(),
		                [&](const Seen &s) { return inside(w.at, s.at); }))
			continue;
		arguments.add_folders_above(w.at, seen);
		arguments.add({"--ro-bind", w.source, w.at});
		seen.push_back(w);
	}
}

} // namespace

SandboxPlan plan_sandbox(const Command &command, const SandboxRequest &request)
{
	std::string bwrap = find_bwrap();
	if (bwrap.empty())
		throw SandboxError(
		    "the cases run in a sandbox that bwrap makes, and bwrap is not installed: "
		    "install it (on Debian, apt install bubblewrap), or run the cases unsandboxed "
		    "with --no-sandbox");
	bool root = geteuid() == 0;
	Arguments arguments;
	arguments.add({bwrap, "--die-with-parent", "--as-pid-1", "--unshare-pid", "--unshare-net",
	               "--unshare-ipc", "--unshare-uts", "--unshare-cgroup-try", "--hostname",
	               "case"});
	if (root)
		// As root, bwrap keeps every capability unless told; the keeper
		// needs two to become nobody, and then has none.
		arguments.add(
		    {"--cap-drop", "ALL", "--cap-add", "CAP_SETUID", "--cap-add", "CAP_SETGID"});
	else
		arguments.add({"--unshare-user"});

	std::vector<Seen> seen;
	for (const char *dir : system_directories) {
		arguments.add({"--ro-bind", dir, dir});
		seen.push_back({real(dir), dir});
	}
	for (const char *top : top_level_links) {
		std::error_code error;
		auto status = fs::symlink_status(top, error);
		if (error)
			continue;
		if (fs::is_symlink(status)) {
			arguments.add({"--symlink", fs::read_symlink(top, error).string(), top});
		} else if (fs::is_directory(status)) {
			arguments.add({"--ro-bind", top, top});
			seen.push_back({real(top), top});
		}
	}
	std::string disk = std::to_string(request.disk);
	arguments.add({"--proc", "/proc", "--dev", "/dev", "--perms", "01777", "--size", disk,
	               "--tmpfs", case_tmp, "--perms", "01777", "--size", disk, "--tmpfs",
	               case_home});
	std::vector<std::string> readable;
	show_command(command, seen, arguments, readable);

	// Whatever a case must not see is covered where it would be seen.
	std::vector<std::string> hidden;
	for (const auto &path : request.hidden) {
		std::error_code error;
		if (!path.empty() && fs::exists(path, error))
			hidden.push_back(real(path));
	}
	std::sort(hidden.begin(), hidden.end());
	hidden.erase(std::unique(hidden.begin(), hidden.end()), hidden.end());
	for (const auto &path : hidden) {
		std::error_code error;
		if (std::any_of(hidden.begin(), hidden.end(), [&](const std::string &other) {
			    return other != path && inside(path, other);
		    }))
			continue; // covered with its folder
		for (const auto &s : seen) {
			if (!inside(path, s.source))
				continue;
			std::string at = s.at + path.substr(s.source.size());
			if (fs::is_directory(path, error))
				arguments.add(
				    {"--size", "4096", "--tmpfs", at, "--remount-ro", at});
			else
				arguments.add({"--ro-bind", "/dev/null", at});
		}
	}

	std::string keeper = proc::own_executable();
	arguments.add_folders_above(keeper_inside, seen);
	arguments.add({"--ro-bind",    keeper,     keeper_inside, "--remount-ro", "/dev",
	               "--remount-ro", "/",        "--chdir",     case_home,      "--clearenv",
	               "--setenv",     "PATH",     case_path,     "--setenv",     "HOME",
	               case_home,      "--setenv", "LANG",        case_locale,    "--setenv",
	               "LC_ALL",       case_locale});
	if (request.terminal)
		arguments.add({"--setenv", "TERM", case_term});
	for (const auto &name : request.pass)
		if (const char *value = std::getenv(name.c_str()))
			arguments.add({"--setenv", name, value});
	arguments.add({"--", keeper_inside, keeper_argument});

	SandboxPlan plan;
	plan.bwrap = arguments.take();
	Arguments after;
	if (root)
		after.add(
		    {"--as", std::to_string(case_user_id), std::to_string(case_user_id), "nobody"});
	after.add({"--runnable", command.path});
	for (const auto &path : readable)
		after.add({"--readable", path});
	after.add({"--", command.path});
	plan.keeper = after.take();
	plan.keeper.insert(plan.keeper.end(), command.argv.begin(), command.argv.end());
	return plan;
}

std::string sandbox_failure(const std::string &said)
{
	std::string line = said.substr(0, said.find('\n'));
	const std::string own = "exercise-check: ";
	if (line.starts_with(own))
		return line.substr(own.size());
	if (line.empty())
		line = "bwrap ended without a word";
	// Older bwraps cannot cap the size of the case's directories.
	if (line.find("Unknown option --size") != std::string::npos)
		line = "this bwrap is older than 0.8.0, which the sandbox needs for its --size";
	return "the sandbox the cases run in cannot be made: " + line +
	       " (see SANDBOX in exercise-check(1); --no-sandbox runs the cases unsandboxed)";
}

} // namespace check
