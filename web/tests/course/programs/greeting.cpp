// Asks for a name and an age, and answers with both.
#include <iostream>
#include <string>

int main()
{
	std::string name;
	std::cout << "What is your name? ";
	std::getline(std::cin, name);
	int age;
	std::cout << "How old are you? ";
	std::cin >> age;
	std::cout << "Hello, " << name << "! Next year you will be " << age + 1 << ".\n";
	return 0;
}
