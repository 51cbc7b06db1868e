// The sum of two numbers, read with scanf.
#include <cstdio>

int main()
{
	int a, b;
	printf("Two numbers: ");
	if (scanf("%d %d", &a, &b) != 2) {
		printf("Those were not two numbers.\n");
		return 1;
	}
	printf("%d + %d = %d\n", a, b, a + b);
	return 0;
}
