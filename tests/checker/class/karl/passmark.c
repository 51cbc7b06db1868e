#include <stdio.h>

int main(void)
{
	int grade = 0;
	printf("student grade = ");
	fflush(stdout);
	/* Asks again until it gets a number, but never clears the input. */
	while (scanf("%i", &grade) != 1)
		printf("please type a number: ");
	if (grade >= 50)
		printf("Pass \n");
	printf(" successful = 1\n");
	return 0;
}
