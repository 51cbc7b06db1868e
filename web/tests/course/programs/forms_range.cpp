// Adds up a list of marks, counts those that pass, finds the first high
// one, and counts the vowels of a word typed.
// Laid out as a learner writes it, each statement on its line.
// clang-format off
#include <iostream>
#include <string>
#include <vector>

int main()
{
	std::vector<int> marks = {72, 45, 90, 38, 85};
	int total = 0;
	int passed = 0;
	for (int mark : marks) {
		total += mark;
		if (mark < 50)
			continue;
		passed++;
	}
	std::cout << "Total " << total << ", " << passed << " passed\n";

	for (int mark : marks)
		if (mark > 80) {
			std::cout << "First above 80: " << mark << '\n';
			break;
		}

	std::vector<int> none;
	for (int mark : none)
		std::cout << mark << '\n';

	std::string word;
	std::cout << "A word: ";
	std::cin >> word;
	int vowels = 0;
	for (char letter : word)
		if (letter == 'a' || letter == 'e' || letter == 'i' || letter == 'o' || letter == 'u')
			vowels++;
	std::cout << vowels << " vowels\n";
	return 0;
}
