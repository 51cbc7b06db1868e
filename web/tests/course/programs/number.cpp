// Reads a line and says whether it is a whole number, by std::stoi.
#include <iostream>
#include <stdexcept>
#include <string>

int main()
{
	std::string text;
	std::cout << "A number: ";
	std::getline(std::cin, text);
	try {
		int n = std::stoi(text);
		std::cout << n << " doubled is " << 2 * n << '\n';
	} catch (const std::invalid_argument &) {
		std::cout << '"' << text << "\" is not a number\n";
	} catch (const std::out_of_range &) {
		std::cout << text << " is too large\n";
	}
	return 0;
}
