// A bank account as a class: deposits, withdrawals and the balance.
#include <iostream>

// The balance is set once on construction, then changed only by deposit and withdraw; main takes
// it from 100 to 150, is refused 500, and ends at 120.
class Account {
public:
	explicit Account(int opening) : balance(opening)
	{
		std::cout << "Opened with " << opening << '\n';
	}
	void deposit(int amount) { balance += amount; }
	bool withdraw(int amount);
	int current() const { return balance; }

private:
	int balance;
};

bool Account::withdraw(int amount)
{
	// Tested before the subtraction, so a refusal leaves the balance as it was.
	if (amount > balance)
		return false;
	balance -= amount;
	return true;
}

struct Point {
	int x;
	int y;
	// Steps along the axes, not a straight line: 3 and -4 give 7.
	int distance() const { return (x < 0 ? -x : x) + (y < 0 ? -y : y); }
};

int main()
{
	Account account(100);
	account.deposit(50);
	if (!account.withdraw(500))
		std::cout << "Not enough money\n";
	account.withdraw(30);
	std::cout << "Balance: " << account.current() << '\n';
	Point p{3, -4};
	std::cout << "Steps from the origin: " << p.distance() << '\n';
	return 0;
}
