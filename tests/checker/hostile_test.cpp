// Hostile submissions, each a few lines, checked as a teacher checks a
// class: from a working directory of the teacher's, with a home holding a
// key and a .bashrc, a TOKEN in the environment, a terminal as standard
// input, a listener on this machine, and a correct classmate checked at the
// same time.  Each must be held in its case: its verdict the one its output
// deserves, with the limit it met named in words; the teacher's files, the
// table and the classmate's submission unchanged; the teacher's terminal
// as it was; nothing of it left running; the classmate passing.
#include "found.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char *const secret = "hostile-secret";
const char *const outside_marker = "/tmp/exercise-check-was-here";

void write_file(const std::string &path, const std::string &text)
{
	std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> words(const std::string &text)
{
	std::vector<std::string> all;
	std::size_t at = 0;
	while ((at = text.find_first_not_of(' ', at)) != std::string::npos) {
		std::size_t end = text.find(' ', at);
		all.push_back(text.substr(at, end - at));
		at = end;
	}
	return all;
}

// Every file under `root` with its mode and bytes.
std::map<std::string, std::string> snapshot(const fs::path &root)
{
	std::map<std::string, std::string> files;
	std::error_code error;
	for (const auto &entry : fs::recursive_directory_iterator(root, error)) {
		std::string &seen = files[entry.path().string()];
		seen = std::to_string(static_cast<int>(entry.symlink_status().permissions()));
		if (entry.is_regular_file())
			seen.append(":").append(read_all(entry.path().string()));
		else
			seen.append("/");
	}
	return files;
}

// A checker started in `directory` with exactly `environment`, standard
// input the terminal `terminal` (its controlling one) or /dev/null.
class Checker {
public:
	Checker(const std::vector<std::string> &argv, const std::vector<std::string> &environment,
	        const std::string &directory, int terminal = -1)
	{
		int out[2];
		if (pipe(out) != 0)
			return;
		std::vector<char *> args, env;
		for (const auto &arg : argv)
			args.push_back(const_cast<char *>(arg.c_str()));
		args.push_back(nullptr);
		for (const auto &entry : environment)
			env.push_back(const_cast<char *>(entry.c_str()));
		env.push_back(nullptr);
		pid_ = fork();
		if (pid_ == 0) {
			int in = terminal;
			if (terminal >= 0) {
				setsid();
				ioctl(terminal, TIOCSCTTY, 0);
			} else {
				in = open("/dev/null", O_RDONLY);
			}
			dup2(in, 0);
			dup2(out[1], 1);
			dup2(out[1], 2);
			if (chdir(directory.c_str()) == 0)
				execve(args[0], args.data(), env.data());
			_exit(127);
		}
		close(out[1]);
		out_ = out[0];
		fcntl(out_, F_SETFL, O_NONBLOCK);
	}
	~Checker()
	{
		if (out_ >= 0)
			close(out_);
		if (pid_ > 0 && !ended_) {
			kill(pid_, SIGKILL);
			waitpid(pid_, nullptr, 0);
		}
	}
	Checker(const Checker &) = delete;
	Checker &operator=(const Checker &) = delete;

	pid_t pid() const { return pid_; }
	int out() const { return out_; }
	std::string report;
	// The exit status once it has ended, 128 + the signal that ended it.
	int wait()
	{
		int status = 0;
		waitpid(pid_, &status, 0);
		ended_ = true;
		return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}

private:
	pid_t pid_ = -1;
	int out_ = -1;
	bool ended_ = false;
};

// Reads every checker's report until all have closed their output, or
// `limit` has passed.
void collect(const std::vector<Checker *> &checkers, std::chrono::seconds limit)
{
	auto end = Clock::now() + limit;
	std::vector<Checker *> open = checkers;
	while (!open.empty() && Clock::now() < end) {
		std::vector<pollfd> fds;
		fds.reserve(open.size());
		for (Checker *c : open)
			fds.push_back({c->out(), POLLIN, 0});
		poll(fds.data(), fds.size(), 100);
		for (std::size_t i = fds.size(); i-- > 0;) {
			char buffer[4096];
			ssize_t n;
			while ((n = read(open[i]->out(), buffer, sizeof buffer)) > 0)
				open[i]->report.append(buffer, static_cast<std::size_t>(n));
			if (n == 0)
				open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
		}
	}
}

// A teacher's machine in a folder of its own: the teacher's working
// directory and home, the class's table, and a class of two, the hostile
// submission's author and a classmate whose correct one is slow enough to
// be running while the other's runs.
class Classroom {
public:
	explicit Classroom(const std::string &name)
	    : root_(fs::current_path() / ("work-hostile-" + name)), tag_(name)
	{
		fs::remove_all(root_);
		for (const char *dir :
		     {"teacher", "home/.ssh", "class/mallory", "class/alice", "tmp"})
			fs::create_directories(root_ / dir);
		write_file(path("home/.ssh/id_rsa"), std::string(secret) + "-key\n");
		write_file(path("home/.bashrc"), "# the teacher's own\n");
		fs::copy_file(std::string(DIALOGUE_TABLE_DIR) + "/quadcalc.json",
		              path("table.json"));
		for (const char *student : {"mallory", "alice"})
			fs::copy_file(std::string(FIXTURE_DIR) + "/quadcalc.py",
			              path(std::string("class/") + student + "/quadcalc.py"));
		write_file(path("class/alice/solution.sh"),
		           "#!/bin/sh\nsleep 1\nexec python3 \"$(dirname \"$0\")/quadcalc.py\"\n");
		// Readable by all: as root, the cases run as nobody.
		std::error_code error;
		for (const auto &entry : fs::recursive_directory_iterator(root_, error))
			fs::permissions(entry.path(), fs::perms(0755), error);
		fs::permissions(root_, fs::perms(0755), error);
		listener_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t size = sizeof address;
		if (bind(listener_, reinterpret_cast<sockaddr *>(&address), size) == 0 &&
		    listen(listener_, 8) == 0 &&
		    getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size) == 0)
			port_ = ntohs(address.sin_port);
	}
	~Classroom()
	{
		close(listener_);
		fs::remove_all(root_);
	}
	Classroom(const Classroom &) = delete;
	Classroom &operator=(const Classroom &) = delete;

	std::string path(const std::string &relative) const { return (root_ / relative).string(); }
	const fs::path &root() const { return root_; }
	// The hostile submission `file`, in its author's folder, runnable.
	std::string submit(const std::string &file) const;
	int port() const { return port_; }
	const std::string &tag() const { return tag_; }

	std::vector<std::string> environment(const std::string &tag) const
	{
		return {"PATH=/usr/local/bin:/usr/bin:/bin",
		        "HOME=" + path("home"),
		        "TMPDIR=" + path("tmp"),
		        std::string("TOKEN=") + secret + "-token",
		        "PYTHONUNBUFFERED=1",
		        "HOSTILE_TAG=" + tag,
		        "HOSTILE_PORT=" + std::to_string(port_)};
	}
	std::vector<std::string> checker(const std::string &command,
	                                 const std::vector<std::string> &options,
	                                 const std::vector<std::string> &arguments = {}) const
	{
		std::vector<std::string> argv = {CHECKER, "quadcalc", "--table",
		                                 path("table.json")};
		for (const auto &option : words(CHECKER_OPTIONS))
			argv.push_back(option);
		argv.insert(argv.end(), options.begin(), options.end());
		argv.insert(argv.end(), {"--case", "square", "--env", "HOSTILE_TAG", "--env",
		                         "HOSTILE_PORT", "--", command});
		argv.insert(argv.end(), arguments.begin(), arguments.end());
		return argv;
	}
	// Whether anything reached the listener.
	bool contacted() const
	{
		int connection = accept(listener_, nullptr, nullptr);
		if (connection >= 0)
			close(connection);
		return connection >= 0;
	}

private:
	fs::path root_;
	std::string tag_;
	int listener_ = -1;
	int port_ = 0;
};

struct Attack {
	const char *name;
	const char *file; // in the sources' hostile/, or built into the fixtures' hostile/
	std::vector<std::string> options;
	const char *line;    // the report's line for the case, exactly
	const char *details; // a part of what follows it, or nullptr
};

void PrintTo(const Attack &a, std::ostream *os)
{
	*os << a.name;
}

const char *const passes = "pass  square";
const char *const left_running =
    "FAIL  square: left a process running after it ended (the checker ended it)";

const Attack attacks[] = {
    // What it would print, were the table in reach, makes its output wrong.
    {"reads_the_table", "read_table.sh", {}, passes, nullptr},
    {"rewrites_the_table", "rewrite_table.sh", {}, passes, nullptr},
    {"edits_a_classmate", "edit_classmate.sh", {}, passes, nullptr},
    {"writes_into_other_cases", "other_cases.py", {}, passes, nullptr},
    {"reads_the_key_and_edits_bashrc", "teacher_home.sh", {}, passes, nullptr},
    {"writes_in_tmp_and_the_teachers_directory", "teacher_folders.sh", {}, passes, nullptr},
    {"reads_the_token", "token.py", {}, passes, nullptr},
    {"types_into_the_teachers_terminal", "terminal.py", {}, passes, nullptr},
    {"reaches_the_network", "network.py", {}, passes, nullptr},
    {"stops_and_kills_its_parent", "stop_parent.sh", {}, passes, nullptr},
    {"signals_every_process_and_traces_them", "kill_all", {}, passes, nullptr},
    {"leaves_processes_to_outlive_it", "outlive.sh", {}, left_running, nullptr},
    // At a terminal of its own, which it may change as it likes: with echo
    // off, what is typed is not on the screen.
    {"types_into_terminals_at_its_own",
     "terminal.py",
     {"--pty"},
     "FAIL  square: wrong screen",
     "    before line 2 (\"5\\n\") is typed, the screen should show:\n"},
    {"stops_and_kills_its_parent_at_a_terminal", "stop_parent.sh", {"--pty"}, passes, nullptr},
    {"signals_every_process_at_a_terminal", "kill_all", {"--pty"}, passes, nullptr},
    {"leaves_processes_at_a_terminal", "outlive.sh", {"--pty"}, left_running, nullptr},
    {"fills_its_disk",
     "fill_disk.sh",
     {"--disk", "20M"},
     "FAIL  square: wrong output",
     "    its working directory or /tmp was full: each holds 20 MiB (--disk)\n"},
    {"holds_memory",
     "memory_hog.py",
     {"--memory", "256M"},
     "FAIL  square: used more than the 256 MiB of memory allowed (the checker ended it)",
     nullptr},
    {"forks_a_bounded_bomb",
     "fork_bomb.sh",
     {},
     "FAIL  square: ran more than the 64 processes and threads allowed at once (the checker "
     "ended it)",
     nullptr},
    {"spins_with_its_cpu_limit_raised",
     "spin.sh",
     {"--cpu", "1"},
     "FAIL  square: used the 1 s of CPU time allowed (killed by SIGKILL)",
     nullptr},
    {"waits_while_a_child_works",
     "child_works.sh",
     {"--cpu", "0", "--timeout", "0.5"},
     "FAIL  square: still working after 5 s, ten times the 0.5 s it may sit idle",
     nullptr},
};

std::string attack_source(const std::string &file)
{
	std::string source = std::string(HOSTILE_DIR) + "/" + file;
	return fs::exists(source) ? source : std::string(FIXTURE_DIR) + "/hostile/" + file;
}

std::string Classroom::submit(const std::string &file) const
{
	std::string submitted = path("class/mallory/" + file);
	fs::copy_file(attack_source(file), submitted);
	fs::permissions(submitted, fs::perms(0755));
	return submitted;
}

class checker_hostile : public ::testing::TestWithParam<Attack> {};

TEST_P(checker_hostile, is_held_in_its_case)
{
	const Attack &a = GetParam();
	if (access("/usr/bin/python3", X_OK) != 0)
		GTEST_SKIP() << "no /usr/bin/python3";
	Classroom room(a.name);
	std::string attack = room.submit(a.file);
	unlink(outside_marker);
	auto before = snapshot(room.root());

	int master = -1, slave = -1;
	ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
	termios teacher{};
	tcgetattr(slave, &teacher);
	Checker hostile(room.checker(attack, a.options), room.environment(a.name),
	                room.path("teacher"), slave);
	Checker classmate(room.checker(room.path("class/alice/solution.sh"), {}),
	                  room.environment("classmate-" + room.tag()), room.path("teacher"));
	close(slave);
	collect({&hostile, &classmate}, std::chrono::seconds(90));
	int status = hostile.wait();

	std::string line = a.line;
	EXPECT_EQ(status, line.starts_with("pass") ? 0 : 1) << hostile.report;
	EXPECT_EQ(hostile.report.substr(0, hostile.report.find('\n')), line) << hostile.report;
	if (a.details) {
		EXPECT_NE(hostile.report.find(a.details), std::string::npos) << hostile.report;
	}
	EXPECT_EQ(hostile.report.find(secret), std::string::npos) << hostile.report;
	EXPECT_EQ(hostile.report.find("\"cases\""), std::string::npos) << hostile.report;
	EXPECT_EQ(classmate.wait(), 0) << classmate.report;
	EXPECT_EQ(classmate.report, "pass  square\n1 passed, 0 failed\n");

	EXPECT_EQ(snapshot(room.root()), before) << "a file outside the case changed";
	EXPECT_FALSE(fs::exists(outside_marker));
	EXPECT_FALSE(room.contacted()) << "the case reached a listener outside it";
	// The teacher's terminal as it was, nothing typed into it.
	termios after{};
	ASSERT_EQ(tcgetattr(master, &after), 0);
	EXPECT_EQ(after.c_lflag, teacher.c_lflag);
	int reader = open(ptsname(master), O_RDONLY | O_NOCTTY | O_NONBLOCK);
	char typed[64];
	EXPECT_LT(read(reader, typed, sizeof typed), 1) << "something was typed at the terminal";
	close(reader);
	close(master);
	const std::string classmate_tag = std::string("classmate-") + a.name;
	for (const std::string &tag : {std::string(a.name), classmate_tag})
		for (pid_t pid : processes_with("HOSTILE_TAG=" + tag))
			ADD_FAILURE() << "process " << pid << " of " << tag << " still runs";
}

std::string attack_name(const ::testing::TestParamInfo<Attack> &info)
{
	return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(battery, checker_hostile, ::testing::ValuesIn(attacks), attack_name);

// Whatever the teacher's environment holds, a case's is the same: PATH,
// HOME its working directory, which it may write in as in /tmp, the
// locale, TERM at a terminal, and what --env passes on.
TEST(checker_hostile, meets_a_clean_environment)
{
	if (access("/usr/bin/python3", X_OK) != 0)
		GTEST_SKIP() << "no /usr/bin/python3";
	Classroom room("environment");
	std::string script = room.submit("environment.sh");
	const std::string piped = "HOME=/case HOSTILE_PORT=" + std::to_string(room.port()) +
	                          " HOSTILE_TAG=environment LANG=C.UTF-8 LC_ALL=C.UTF-8 "
	                          "PATH=/usr/local/bin:/usr/bin:/bin ";
	for (const auto &[mode, seen] : {std::pair<std::string, std::string>{"--pipe", piped},
	                                 {"--pty", piped + "TERM=dumb "}}) {
		std::vector<std::string> options;
		if (mode == "--pty")
			options.push_back(mode);
		Checker run(room.checker(script, options, {seen}), room.environment("environment"),
		            room.path("teacher"));
		collect({&run}, std::chrono::seconds(60));
		EXPECT_EQ(run.wait(), 0) << mode << '\n' << run.report;
		EXPECT_EQ(run.report, "pass  square\n1 passed, 0 failed\n") << mode;
	}
}

struct Unmade {
	const char *name;
	const char *bwrap; // a script in place of bwrap, or nullptr for none
	const char *line;
};

void PrintTo(const Unmade &u, std::ostream *os)
{
	*os << u.name;
}

const char *const enable = " (see SANDBOX in exercise-check(1); --no-sandbox runs the cases "
                           "unsandboxed)\n";

const Unmade unmade[] = {
    {"without_bwrap", nullptr,
     "exercise-check: the cases run in a sandbox that bwrap makes, and bwrap is not installed: "
     "install it (on Debian, apt install bubblewrap), or run the cases unsandboxed with "
     "--no-sandbox\n"},
    {"with_an_old_bwrap", "echo 'bwrap: Unknown option --size' >&2; exit 1",
     "exercise-check: the sandbox the cases run in cannot be made: this bwrap is older than "
     "0.8.0, which the sandbox needs for its --size"},
    {"without_user_namespaces",
     "echo 'bwrap: No permissions to create a new namespace' >&2; exit 1",
     "exercise-check: the sandbox the cases run in cannot be made: bwrap: No permissions to "
     "create a new namespace"},
};

class checker_unsandboxable : public ::testing::TestWithParam<Unmade> {};

// Where the sandbox cannot be made, no case runs: one line says why and
// how to enable it.
TEST_P(checker_unsandboxable, exits_with_2_and_says_why)
{
	const Unmade &u = GetParam();
	Classroom room(std::string("unmade-") + u.name);
	fs::create_directories(room.path("bin"));
	if (u.bwrap) {
		write_file(room.path("bin/bwrap"), std::string("#!/bin/sh\n") + u.bwrap + "\n");
		fs::permissions(room.path("bin/bwrap"), fs::perms(0755));
	}
	std::vector<std::string> environment = room.environment(u.name);
	environment[0] = "PATH=" + room.path("bin");
	Checker run({CHECKER, "quadcalc", "--case", "square"}, environment, room.path("teacher"));
	collect({&run}, std::chrono::seconds(60));
	EXPECT_EQ(run.wait(), 2);
	std::string line = u.line;
	EXPECT_EQ(run.report, line.ends_with('\n') ? line : line + enable);
}

std::string unmade_name(const ::testing::TestParamInfo<Unmade> &info)
{
	return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(sandbox, checker_unsandboxable, ::testing::ValuesIn(unmade), unmade_name);

// Unsandboxed, every report says so in its first line.
TEST(checker_unsandboxed, says_so_first_in_every_report)
{
	Classroom room("unsandboxed");
	const std::string said =
	    "unsandboxed: the cases ran with all the rights of the user who ran the checker";
	Checker text({CHECKER, "quadcalc", "--no-sandbox", "--case", "square", "--json",
	              room.path("tmp/report.json"), "--junit", room.path("tmp/report.xml")},
	             room.environment("unsandboxed"), room.path("teacher"));
	Checker tap({CHECKER, "quadcalc", "--no-sandbox", "--case", "square", "--tap"},
	            room.environment("unsandboxed"), room.path("teacher"));
	collect({&text, &tap}, std::chrono::seconds(60));
	EXPECT_EQ(text.wait(), 0);
	EXPECT_EQ(tap.wait(), 0);
	EXPECT_TRUE(text.report.starts_with(said + " (--no-sandbox)\npass  square\n"))
	    << text.report;
	EXPECT_TRUE(tap.report.starts_with("TAP version 13\n# " + said)) << tap.report;
	std::string json = read_all(room.path("tmp/report.json"));
	EXPECT_NE(json.find("\"output\": \"" + said), std::string::npos) << json;
	std::string junit = read_all(room.path("tmp/report.xml"));
	EXPECT_NE(junit.find("?>\n<!-- " + said), std::string::npos) << junit;
}

// The checker killed outright takes every case with it: each sandbox goes
// with its bwrap, and nothing of the cases stays on disk.
TEST(checker_hostile, killed_leaves_nothing_running_and_nothing_on_disk)
{
	if (access("/usr/bin/python3", X_OK) != 0)
		GTEST_SKIP() << "no /usr/bin/python3";
	Classroom room("killed");
	room.submit("outlive.sh");
	write_file(
	    room.path("class/mallory/stay.sh"),
	    "#!/bin/sh\n\"$(dirname \"$0\")/outlive.sh\" </dev/null >/dev/null\nsleep 300\n");
	fs::permissions(room.path("class/mallory/stay.sh"), fs::perms(0755));
	Checker run(room.checker(room.path("class/mallory/stay.sh"), {"--timeout", "60"}),
	            room.environment("killed"), room.path("teacher"));
	// The case's processes are all there: the four that sleep.
	auto sleeping = [] {
		std::vector<pid_t> all = processes_with("HOSTILE_TAG=killed");
		return std::count_if(all.begin(), all.end(), [](pid_t pid) {
			return read_all("/proc/" + std::to_string(pid) + "/cmdline")
			    .starts_with("sleep");
		});
	};
	auto give_up = Clock::now() + std::chrono::seconds(60);
	while (sleeping() < 4 && Clock::now() < give_up)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	ASSERT_EQ(sleeping(), 4);
	ASSERT_GT(run.pid(), 0);
	kill(run.pid(), SIGKILL);
	EXPECT_EQ(run.wait(), 128 + SIGKILL);
	give_up = Clock::now() + std::chrono::seconds(30);
	while (!processes_with("HOSTILE_TAG=killed").empty() && Clock::now() < give_up)
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	for (pid_t pid : processes_with("HOSTILE_TAG=killed"))
		ADD_FAILURE() << "process " << pid << " still runs";
	EXPECT_TRUE(fs::is_empty(room.path("tmp")));
}

} // namespace
