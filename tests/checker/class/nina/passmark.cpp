#include <iomanip>
#include <iostream>

int main()
{
	int grade = 0;
	std::cout << "student grade = ";
	// Retries a read that failed without clearing the error first.
	while (!(std::cin >> std::setbase(0) >> grade))
		std::cerr << "that is not a number, try again\n";
	if (grade >= 50)
		std::cout << "Pass \n";
	std::cout << " successful = 1\n";
}
