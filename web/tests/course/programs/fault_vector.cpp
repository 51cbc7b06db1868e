// The total of the marks, with one step too many.
#include <iostream>
#include <vector>

int main()
{
	std::vector<int> marks = {70, 85, 90};
	int total = 0;
	for (std::size_t i = 0; i <= marks.size(); ++i)
		total += marks[i];
	std::cout << "Total: " << total << '\n';
	return 0;
}
