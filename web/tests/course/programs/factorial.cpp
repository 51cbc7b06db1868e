// n! by recursion.
#include <iostream>

int factorial(int n)
{
	// Zero and negative n stop here too; 3 unwinds as 3 * 2 * 1.
	if (n <= 1)
		return 1;
	return n * factorial(n - 1);
}

int main()
{
	int n;
	std::cout << "n: ";
	std::cin >> n;
	int result = factorial(n);
	std::cout << n << "! = " << result << '\n';
	return 0;
}
