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

static void read_raw(char *target)
{
	int c;
	if (!good)
		return;
	fflush(stdout);
	c = getchar();
	if (c == EOF) {
		good = 0;
		c = 255;
	}
	*target = (char)c;
}

/* Six significant digits rounded half up from the 17-digit expansion, and a
   three-digit exponent. */
static void put_float(double v)
{
	char text[40], digits[8];
	int exponent, i, k = 6;
	if (v == 0) {
		printf("0");
		return;
	}
	snprintf(text, sizeof text, "%.16e", v < 0 ? -v : v);
	exponent = atoi(text + 19);
	digits[0] = text[0];
	for (i = 1; i < 6; i++)
		digits[i] = text[i + 1];
	if (text[7] >= '5') {
		for (i = 5; i >= 0 && digits[i] == '9'; i--)
			digits[i] = '0';
		if (i < 0) {
			digits[0] = '1';
			exponent++;
		} else
			digits[i]++;
	}
	while (k > 1 && digits[k - 1] == '0')
		k--;
	digits[k] = '\0';
	if (v < 0)
		printf("-");
	if (exponent < -4 || exponent >= 6) {
		printf("%c", digits[0]);
		if (k > 1)
			printf(".%s", digits + 1);
		printf("e%c%03d", exponent < 0 ? '-' : '+', abs(exponent));
	} else if (exponent < 0) {
		printf("0.");
		for (i = 1; i < -exponent; i++)
			printf("0");
		printf("%s", digits);
	} else {
		for (i = 0; i <= exponent; i++)
			printf("%c", i < k ? digits[i] : '0');
		if (k > exponent + 1)
			printf(".%s", digits + exponent + 1);
	}
}

int main(void)
{
	char letter = 0;
	int side = 0, side1 = 0, side2 = 0;
	printf(" enter geometric shape type  \n");
	read_raw(&letter);
	printf("%c\n", letter);
	if (letter == 's') {
		printf("enter square side ");
		read_int(&side);
		printf(" square perimeter = ");
		put_float(side * 4.0);
		printf("\n square area      = ");
		put_float((double)side * side);
		printf("\n");
	} else {
		printf("enter recatngle side1 and side2 ");
		read_int(&side1);
		read_int(&side2);
		printf(" recatngle perimeter = %d\n", (int)(((unsigned)side1 + (unsigned)side2) * 2u));
		printf(" recatngle area      = %d\n", (int)((unsigned)side1 * (unsigned)side2));
	}
	return 0;
}
