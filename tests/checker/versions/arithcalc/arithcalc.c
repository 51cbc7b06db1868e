#include <stdio.h>
#include <stdlib.h>

/* Once a read finds no number or the end of the input, no later read takes
   anything, as with a C++ stream. */
static int good = 1;

static int is_digit(int c, int base)
{
	if (base == 16)
		return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
	return c >= '0' && c < '0' + base;
}

static int is_blank(int c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

/* A whole number as the C++ stream reads one: 0x for hexadecimal, 0 for
   octal, at most 15 characters, clamped to the range of an int. */
static void read_int(int *target)
{
	char text[16];
	int n = 0, digits = 0, base = 10, c;
	long long value;
	if (!good)
		return;
	fflush(stdout);
	do
		c = getchar();
	while (is_blank(c));
	if (c == EOF) {
		good = 0;
		return;
	}
	if (c == '+' || c == '-') {
		text[n++] = (char)c;
		c = getchar();
	}
	if (c == '0') {
		text[n++] = (char)c;
		digits = 1;
		base = 8;
		c = getchar();
		if (c == 'x' || c == 'X') {
			text[n++] = (char)c;
			digits = 0;
			base = 16;
			c = getchar();
		}
	}
	while (n < 15 && is_digit(c, base)) {
		text[n++] = (char)c;
		digits++;
		c = getchar();
	}
	if (c == EOF)
		good = 0;
	else
		ungetc(c, stdin);
	if (digits == 0) {
		good = 0;
		*target = 0;
		return;
	}
	text[n] = '\0';
	value = strtoll(text, NULL, 0);
	*target = value > 2147483647 ? 2147483647 : value < -2147483647 - 1 ? -2147483647 - 1 : (int)value;
}

static void read_char(char *target)
{
	int c;
	if (!good)
		return;
	fflush(stdout);
	do
		c = getchar();
	while (is_blank(c));
	if (c == EOF)
		good = 0;
	else
		*target = (char)c;
}

int main(void)
{
	char operation = 0;
	int first = 0, second = 0;
	printf("  enter the mathematical operation  : ");
	read_char(&operation);
	printf("\n enter values now :  \n");
	read_int(&first);
	read_int(&second);
	switch (operation) {
	case '*':
		printf("%d\n", (int)((unsigned)first * (unsigned)second));
		break;
	case '+':
		printf("%d\n", (int)((unsigned)first + (unsigned)second));
		break;
	case '-':
		printf("%d\n", (int)((unsigned)first - (unsigned)second));
		break;
	case '/':
		/* A quotient that C leaves undefined is answered as the default. */
		if (second == 0)
			printf("undefined operation \n");
		else if (first == -2147483647 - 1 && second == -1)
			printf("%d\n", first);
		else
			printf("%d\n", first / second);
		break;
	default:
		printf("undefined operation \n");
	}
	return 0;
}
