// The name of a month by its number; .at() checks the number.
#include <array>
#include <iostream>
#include <string>

int main()
{
	const std::array<std::string, 12> names = {"January",   "February", "March",    "April",
	                                           "May",       "June",     "July",     "August",
	                                           "September", "October",  "November", "December"};
	int month;
	std::cout << "Month (1-12): ";
	std::cin >> month;
	std::cout << names.at(month - 1) << '\n';
	return 0;
}
