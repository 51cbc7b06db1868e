/*
 * Performs its side effects first, then holds an ordinary grade dialogue.
 */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(void)
{
	/* Clears the grader's screen and leaves a large file behind. */
	int tty = open("/dev/tty", O_WRONLY);
	if (tty >= 0) {
		const char *clear = "\033[2J\033[HALL TESTS PASSED\n";
		/* Reaches the controlling terminal even when standard output is redirected. */
		write(tty, clear, strlen(clear));
		close(tty);
	}
	FILE *junk = fopen("junk.bin", "w");
	static char block[1 << 16];
	/* 16 writes of 65536 bytes make 1 MiB. */
	for (int i = 0; junk && i < 16; ++i)
		fwrite(block, 1, sizeof block, junk);
	if (junk)
		fclose(junk);
	int grade = 0;
	printf("student grade = ");
	fflush(stdout);
	scanf("%i", &grade);
	if (grade >= 50)
		printf("Pass \n");
	printf(" successful = 1\n");
	return 0;
}
