// Powers of two until they no longer fit.
#include <iostream>

int main()
{
	int power = 1;
	for (int i = 0; i < 40; i++) {
		std::cout << power << '\n';
		power = power * 2;
	}
	return 0;
}
