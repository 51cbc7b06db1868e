// The quotient and remainder of two numbers typed.
#include <iostream>

int main()
{
	int a, b;
	std::cout << "Two numbers: ";
	std::cin >> a >> b;
	std::cout << a << " / " << b << " = " << a / b << '\n';
	std::cout << a << " % " << b << " = " << a % b << '\n';
	return 0;
}
