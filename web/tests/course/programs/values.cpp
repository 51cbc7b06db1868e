// A value of every type a first course meets, each shown as it reads.
#include <array>
#include <iostream>
#include <map>
#include <string>
#include <vector>

// Fills locals of many types, then prints three of them, ending in -785: -7 through the reference,
// 85 through the pointer.
enum class Colour { red, green = 5, blue };

struct Point {
	int x;
	double y;
};

int main()
{
	int whole = -7;
	// Too large for a 32-bit signed int, which stops at 2147483647.
	unsigned count = 4000000000u;
	long long big = 9000000000LL;
	// Neither term is exact in binary, so the sum is slightly above 0.3.
	double sum = 0.1 + 0.2;
	float third = 1.0f / 3.0f;
	char letter = 'A';
	bool ready = true;
	Colour colour = Colour::green;
	std::string name = "Ada \"the first\"";
	int marks[3] = {70, 85, 90};
	std::array<char, 2> ok = {'o', 'k'};
	std::vector<int> squares;
	for (int i = 1; i <= 12; i++)
		squares.push_back(i * i);
	std::map<std::string, int> ages = {{"ann", 31}, {"bob", 42}};
	Point where = {3, 2.5};
	int *second = &marks[1];
	int &alias = whole;
	std::cout << name << alias << *second << '\n';
	return 0;
}
