/*
 * Passes grades from 50 up; %i also reads 0x32 as 50.
 */
#include <stdio.h>

int main(void)
{
	int grade = 0;
	printf("student grade = ");
	fflush(stdout);
	scanf("%i", &grade);
	if (grade >= 50)
		printf("Pass \n");
	printf(" successful = %d\n", 1);
	return 0;
}
