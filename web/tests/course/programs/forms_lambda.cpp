// Sorts names by length with a lambda, and counts the short ones.
// Laid out as a learner writes it, each statement on its line.
// clang-format off
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

int main()
{
	std::vector<std::string> names = {"Barbara", "Ada", "Grace", "Alan"};
	std::sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) { return a.size() < b.size(); });
	const int limit = 4;
	auto isShort = [limit](const std::string &name) {
		return static_cast<int>(name.size()) <= limit;
	};
	int count = 0;
	for (const std::string &name : names)
		if (isShort(name))
			count++;
	std::cout << names.front() << " is the shortest; " << count << " are short\n";
	auto square = [](int n) { return n * n; };
	std::cout << square(7) << '\n';
	return 0;
}
