// Sorts the numbers typed with std::sort, and says the largest.
#include <algorithm>
#include <iostream>
#include <vector>

int main()
{
	std::vector<int> numbers;
	int n;
	while (std::cin >> n)
		numbers.push_back(n);
	std::sort(numbers.begin(), numbers.end());
	for (std::size_t i = 0; i < numbers.size(); i++)
		std::cout << numbers[i] << (i + 1 < numbers.size() ? " " : "\n");
	std::cout << "largest " << *std::max_element(numbers.begin(), numbers.end()) << '\n';
	return 0;
}
