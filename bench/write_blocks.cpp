// The floor for countup's bulk run: writes N bytes to standard output in
// blocks of 512, as the console's buffer leaves, and does nothing else.
#include <cstdlib>

#include <unistd.h>

int main(int argc, char **argv)
{
	static char block[512];
	unsigned long long left = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 0;
	while (left > 0) {
		const std::size_t n = left < sizeof block ? left : sizeof block;
		if (write(1, block, n) != static_cast<ssize_t>(n))
			return 1;
		left -= n;
	}
}
