// A withdrawal that throws a text when it cannot be made.
#include <iostream>

int withdraw(int balance, int amount)
{
	if (amount > balance)
		throw "not enough money";
	return balance - amount;
}

int main()
{
	int balance = 100;
	int amount;
	std::cout << "Amount: ";
	std::cin >> amount;
	balance = withdraw(balance, amount);
	std::cout << "Left: " << balance << '\n';
	return 0;
}
