/*
 * Makes a uniquely named directory with mkdtemp and deletes trees through mutual recursion:
 * remove_tree empties a directory before unlinking it, and empty_folder calls remove_tree for each
 * entry.
 */
#include "scratch_directory.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace check {

void empty_folder(const std::string &path)
{
	namespace fs = std::filesystem;
	std::error_code error;
	fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
	std::vector<std::string> entries;
	for (const auto &entry : fs::directory_iterator(path, error))
		entries.push_back(entry.path().string());
	for (const auto &entry : entries)
		remove_tree(entry);
}

void remove_tree(const std::string &path)
{
	namespace fs = std::filesystem;
	std::error_code error;
	// A link to a directory reports as a link here, so it is unlinked and its target left alone.
	if (fs::symlink_status(path, error).type() == fs::file_type::directory)
		empty_folder(path);
	fs::remove(path, error);
}

ScratchDirectory::ScratchDirectory(const std::string &parent, const std::string &prefix)
{
	std::string pattern = parent + "/" + prefix + "XXXXXX";
	if (mkdtemp(pattern.data()))
		path_ = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
	if (!path_.empty())
		remove_tree(path_);
}

} // namespace check
