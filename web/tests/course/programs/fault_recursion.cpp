// A countdown whose end is never reached: it counts past 0.
#include <iostream>

void countdown(int n)
{
	if (n == 0) {
		std::cout << "Lift off!\n";
		return;
	}
	countdown(n - 2);
}

int main()
{
	int from;
	std::cout << "Count down from: ";
	std::cin >> from;
	countdown(from);
	return 0;
}
