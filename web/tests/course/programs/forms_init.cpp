// Prices the items typed, one a word, and counts down the coins to pay.
#include <iostream>
#include <map>
#include <string>

// Adds up the prices of known words until the input ends, then splits the total into coins of 100
// and leftover cents.
int main()
{
	const std::map<std::string, int> prices = {{"apple", 30}, {"bread", 120}, {"milk", 90}};
	std::string item;
	int total = 0;
	while (std::cin >> item) {
		if (auto found = prices.find(item); found != prices.end()) {
			total += found->second;
			std::cout << item << ": " << found->second << '\n';
		} else {
			std::cout << item << ": not sold here\n";
		}
	}
	switch (int coins = total / 100; coins) {
	case 0:
		std::cout << "Less than one coin\n";
		break;
	case 1:
		std::cout << "One coin\n";
		break;
	default:
		std::cout << coins << " coins\n";
	}
	// The declared value is the test, so an exact multiple of 100 prints nothing.
	if (int cents = total % 100)
		std::cout << "and " << cents << " cents\n";
	int left = total / 100;
	// now gets left before the decrement: 2 coins print 2, then 1.
	while (int now = left--)
		std::cout << now << "...\n";
	return 0;
}
