// A word backwards, starting one past its last letter.
#include <iostream>
#include <string>

int main()
{
	std::string word;
	std::cout << "A word: ";
	std::cin >> word;
	for (int i = static_cast<int>(word.size()) + 1; i >= 0; --i)
		std::cout << word[i];
	std::cout << '\n';
	return 0;
}
