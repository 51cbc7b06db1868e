/*
 * Reads the grade in decimal, so 062 is 62, before reporting.
 */
#include <iostream>
using namespace std;

int main()
{
	int grade = 0;
	cout << "student grade = ";
	cin >> grade;
	if (grade > 50)
		cout << "Pass " << endl;
	cout << " successful = 1" << endl;
	return 0;
}
