// A row of stars as long as the number read, over the console, built up in
// a std::string.
#include <console>
#include <string>

using namespace console;

int main()
{
	std::int32_t n = 0;
	write_text("How many stars? ");
	read_integer(n);
	std::string row;
	for (std::int32_t i = 0; i < n; i++)
		row += '*';
	write_text(row);
	line_end();
	return 0;
}
