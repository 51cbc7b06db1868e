// The lines factable writes, as the tables expect them, and the repetitions
// that make up its ten lines.
#pragma once

#define NINE(line) line line line line line line line line line
#define TEN(line) line NINE(line)

#define F0 "  factorial of 0 =          1\n"
#define F3 "  factorial of 3 =          6\n"
#define F4 "  factorial of 4 =         24\n"
#define F5 "  factorial of 5 =        120\n"
#define F6 "  factorial of 6 =        720\n"
#define F8 "  factorial of 8 =      40320\n"
#define F_MAX "  factorial of 2147483647 =          0\n"
