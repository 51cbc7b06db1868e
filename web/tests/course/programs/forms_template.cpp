// The larger of two values of any type, by a function template.
// Laid out as a learner writes it, each statement on its line.
// clang-format off
#include <iostream>
#include <string>

template <typename T>
T larger(T a, T b)
{
	return a > b ? a : b;
}

int main()
{
	std::cout << larger(3, 7) << ' ' << larger(std::string("pear"), std::string("apple")) << '\n';
	return 0;
}
