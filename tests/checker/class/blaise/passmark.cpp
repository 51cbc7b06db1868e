/*
 * Passes grades from 50 up; base 0 also reads 0x32 as 50.
 */
#include <iomanip>
#include <iostream>

int main()
{
	int grade = 0;
	std::cout << "student grade = ";
	std::cin >> std::setbase(0) >> grade;
	if (grade >= 50)
		std::cout << "Pass \n";
	bool successful = true;
	std::cout << " successful = " << successful << '\n';
}
