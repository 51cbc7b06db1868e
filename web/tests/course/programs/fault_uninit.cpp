// The sum of the numbers typed, with a total that was never set.
#include <iostream>

int main()
{
	int total;
	int count = 0;
	int number;
	std::cout << "Numbers, then Ctrl-D: ";
	while (std::cin >> number) {
		total += number;
		count++;
	}
	std::cout << count << " numbers, total " << total << '\n';
	return 0;
}
