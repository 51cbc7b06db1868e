// One element of an array, by the number typed: nothing checks the number.
#include <iostream>

int main()
{
	int a[3] = {1, 2, 3};
	int i;
	std::cout << "Which element? ";
	std::cin >> i;
	std::cout << "a[" << i << "] is " << a[i] << '\n';
	return 0;
}
