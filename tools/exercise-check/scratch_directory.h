// A fresh, empty directory under `parent`, removed with all in it when it
// goes: a case's working directory outside the sandbox, so that nothing a
// program writes stays in the teacher's.
#pragma once

#include <string>

namespace check {

class ScratchDirectory {
public:
	ScratchDirectory(const std::string &parent, const std::string &prefix);
	~ScratchDirectory();
	ScratchDirectory(const ScratchDirectory &) = delete;
	ScratchDirectory &operator=(const ScratchDirectory &) = delete;
	// Empty when it could not be made; errno says why.
	const std::string &path() const { return path_; }

private:
	std::string path_;
};

// Removes `path` and all in it, whatever permissions a program took off
// its own files and folders.
void remove_tree(const std::string &path);

// Removes all in the folder `path`, the same way, and keeps the folder.
void empty_folder(const std::string &path);

} // namespace check
