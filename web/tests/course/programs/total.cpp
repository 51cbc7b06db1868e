// Adds up the numbers typed until the end of the input.
#include <iostream>

int main()
{
	int number;
	int total = 0;
	int count = 0;
	std::cout << "Type numbers, then Ctrl-D:\n";
	while (std::cin >> number) {
		total += number;
		count++;
	}
	std::cout << count << " numbers, total " << total << '\n';
	return 0;
}
