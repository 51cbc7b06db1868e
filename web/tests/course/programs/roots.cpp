// The real roots of a x^2 + b x + c.
#include <cmath>
#include <iomanip>
#include <iostream>

int main()
{
	double a, b, c;
	std::cout << "a b c: ";
	std::cin >> a >> b >> c;
	double d = b * b - 4 * a * c;
	if (d < 0) {
		std::cout << "no real roots\n";
	} else {
		std::cout << std::setprecision(4) << (-b + std::sqrt(d)) / (2 * a) << ' '
		          << (-b - std::sqrt(d)) / (2 * a) << '\n';
	}
	return 0;
}
