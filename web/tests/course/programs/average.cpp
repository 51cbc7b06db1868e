// The average of the marks typed, to two decimals.
#include <iomanip>
#include <iostream>
#include <vector>

int main()
{
	std::vector<double> marks;
	double mark;
	std::cout << "Marks (Ctrl-D to end): ";
	// The loop ends at end of input or at the first text that is not a number.
	while (std::cin >> mark)
		marks.push_back(mark);
	// With no marks the division by marks.size() below would be 0 / 0.
	if (marks.empty()) {
		std::cerr << "No marks given.\n";
		return 1;
	}
	double sum = 0;
	for (std::size_t i = 0; i < marks.size(); i++)
		sum += marks[i];
	std::cout << std::fixed << std::setprecision(2) << "Average of " << marks.size() << ": "
	          << sum / marks.size() << '\n';
	return 0;
}
