// Asks for an age until one is given that a person can be.
#include <iostream>
#include <stdexcept>
#include <string>

int checked(int age)
{
	if (age < 0 || age > 150)
		throw std::out_of_range("not an age a person can be");
	return age;
}

int main()
{
	std::string line;
	int age = -1;
	while (age < 0) {
		std::cout << "Age: ";
		if (!std::getline(std::cin, line))
			return 1;
		try {
			age = checked(std::stoi(line));
		} catch (const std::invalid_argument &) {
			std::cout << "That is not a number.\n";
		} catch (const std::out_of_range &error) {
			std::cout << "Out of range: " << error.what() << '\n';
		}
	}
	std::cout << "Next year you will be " << age + 1 << ".\n";
	return 0;
}
