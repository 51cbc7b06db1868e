// Asks for a number from 1 to 10, then prints its odd multiples up to 10
// times, marking the large ones.
// Laid out as a learner writes it, each statement on its line.
// clang-format off
#include <iostream>

int main()
{
	int n = 0;
	do {
		std::cout << "A number from 1 to 10: ";
		if (!(std::cin >> n))
			return 1;
	} while (n < 1 || n > 10);
	for (int i = 1;; ++i) {
		if (i > 10)
			break;
		if (i % 2 == 0)
			continue;
		std::cout << n << " x " << i << " = " << n * i << (n * i > 20 ? " (large)" : "") << '\n';
	}
	int larger = n > 5 ? n : 5;
	std::cout << "The larger of " << n << " and 5 is " << larger << '\n';
	return 0;
}
