// Divides two whole numbers; a division by zero is thrown as an error code.
#include <iostream>

int divide(int a, int b)
{
	if (b == 0)
		throw 22;
	return a / b;
}

int main()
{
	int a, b;
	std::cout << "Two numbers: ";
	std::cin >> a >> b;
	try {
		int quotient = divide(a, b);
		std::cout << a << " / " << b << " = " << quotient << '\n';
	} catch (int code) {
		std::cout << "Cannot divide by zero (error " << code << ")\n";
		return 1;
	}
	return 0;
}
