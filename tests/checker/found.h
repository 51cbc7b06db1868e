// What the checker's tests look for outside the checker: a file's bytes, and
// the processes that hold a given entry in their environment, as the checker
// passes one on (--env), in a sandbox or out of one.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/types.h>
#include <vector>

inline std::string read_all(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Found by their numbers in /proc: a sandbox's processes too, which can
// note nothing outside it.
inline std::vector<pid_t> processes_with(const std::string &entry)
{
	std::vector<pid_t> found;
	std::error_code error;
	std::string wanted = std::string(1, '\0') + entry + '\0';
	for (const auto &dir : std::filesystem::directory_iterator("/proc", error)) {
		std::string name = dir.path().filename().string();
		if (name.find_first_not_of("0123456789") != std::string::npos)
			continue;
		std::string environment = '\0' + read_all(dir.path().string() + "/environ");
		if (environment.find(wanted) != std::string::npos)
			found.push_back(std::stoi(name));
	}
	return found;
}
