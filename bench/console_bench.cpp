// Nanoseconds per call of the console primitives over an in-memory source
// and sink, with std::to_chars beside write floating value as its yardstick:
// the floating form is built on it, so the difference is the console's own
// cost.
#include <console>

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace {

constexpr std::size_t count = 4096; // a power of two, for the index mask

// Random 32-bit values, the same in every run.
std::array<std::uint32_t, count> random_words()
{
	std::mt19937 generator(20260101);
	std::array<std::uint32_t, count> words{};
	for (auto &w : words)
		w = static_cast<std::uint32_t>(generator());
	return words;
}

// What a program computes from a read integer r: r x 6.28 (a circle's
// perimeter) and r x r x 3.14 (its area).
std::array<double, count> perimeters()
{
	std::array<double, count> values{};
	const auto words = random_words();
	for (std::size_t i = 0; i < count; ++i)
		values[i] = static_cast<std::int32_t>(words[i]) * 6.28;
	return values;
}

std::array<double, count> areas()
{
	std::array<double, count> values{};
	const auto words = random_words();
	for (std::size_t i = 0; i < count; ++i) {
		const double r = static_cast<std::int32_t>(words[i]);
		values[i] = r * r * 3.14;
	}
	return values;
}

// Takes every block and keeps only the count, so the sink costs next to
// nothing.
struct NullSink {
	std::size_t bytes = 0;
	static int write(void *context, const char *, std::size_t size)
	{
		static_cast<NullSink *>(context)->bytes += size;
		return 0;
	}
};

// Hands out the same text over and over, so reads never meet the end.
struct RepeatingSource {
	std::string text;
	static std::size_t read(void *context, char *data, std::size_t capacity)
	{
		const std::string &text = static_cast<RepeatingSource *>(context)->text;
		const std::size_t n = capacity < text.size() ? capacity : text.size();
		text.copy(data, n);
		return n;
	}
};

std::size_t no_input(void *, char *, std::size_t)
{
	return 0;
}

void write_floating(benchmark::State &state, const std::array<double, count> &values)
{
	NullSink sink;
	console::Console console{{no_input, nullptr}, {NullSink::write, &sink}};
	std::size_t i = 0;
	for (auto _ : state)
		console.write_floating(values[i++ & (count - 1)]);
	benchmark::DoNotOptimize(sink.bytes);
}

void to_chars(benchmark::State &state, const std::array<double, count> &values)
{
	char text[32];
	std::size_t i = 0;
	for (auto _ : state) {
		auto result = std::to_chars(text, text + sizeof text, values[i++ & (count - 1)],
		                            std::chars_format::scientific, 16);
		benchmark::DoNotOptimize(result.ptr);
		benchmark::ClobberMemory();
	}
}

const auto perimeter_values = perimeters();
const auto area_values = areas();

void BM_WriteFloating_Perimeter(benchmark::State &state)
{
	write_floating(state, perimeter_values);
}
void BM_ToChars_Perimeter(benchmark::State &state)
{
	to_chars(state, perimeter_values);
}
void BM_WriteFloating_Area(benchmark::State &state)
{
	write_floating(state, area_values);
}
void BM_ToChars_Area(benchmark::State &state)
{
	to_chars(state, area_values);
}

void BM_WriteIntegerWidth10(benchmark::State &state)
{
	const auto words = random_words();
	NullSink sink;
	console::Console console{{no_input, nullptr}, {NullSink::write, &sink}};
	std::size_t i = 0;
	for (auto _ : state) {
		console.set_field_width(10);
		console.write_integer(static_cast<std::int32_t>(words[i++ & (count - 1)]));
	}
	benchmark::DoNotOptimize(sink.bytes);
}

void BM_ReadInteger(benchmark::State &state)
{
	RepeatingSource source;
	for (std::uint32_t w : random_words())
		source.text += std::to_string(static_cast<std::int32_t>(w)) + ' ';
	NullSink sink;
	console::Console console{{RepeatingSource::read, &source}, {NullSink::write, &sink}};
	std::int32_t target = 0;
	for (auto _ : state) {
		console.read_integer(target);
		benchmark::DoNotOptimize(target);
	}
}

} // namespace

BENCHMARK(BM_WriteFloating_Perimeter);
BENCHMARK(BM_ToChars_Perimeter);
BENCHMARK(BM_WriteFloating_Area);
BENCHMARK(BM_ToChars_Area);
BENCHMARK(BM_WriteIntegerWidth10);
BENCHMARK(BM_ReadInteger);

BENCHMARK_MAIN();
