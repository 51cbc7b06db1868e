// Days in a month, by its number, from a table counted from 0.
#include <array>
#include <iostream>

int main()
{
	const std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	int month;
	std::cout << "Month (1-12): ";
	std::cin >> month;
	std::cout << days[month] << " days\n";
	return 0;
}
