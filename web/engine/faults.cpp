// A fault of the learner's program, said in words and ending the run.  The
// traced copy's own checks (faults.h) and the compiler's checks of signed
// overflow, division and C array bounds (the handlers below, which clang
// calls with the place and the operands) write one record and trap; the
// worker reads it (engine_fault) when the trap reaches it:
//
//   fault name, '\n', line (0 when not known), '\n', sentence
//
// The handlers' names and arguments are those clang's code calls; nothing
// here is a library of the compiler's, and the program links no other.
#include "faults.h"

#include <cstddef>
#include <cstdint>

namespace engine_faults {

unsigned depth = 0;

} // namespace engine_faults

namespace {

char record[512];
char *at = record;
char *const end = record + sizeof record - 1;

void append(const char *text)
{
	while (*text != '\0' && at < end)
		*at++ = *text++;
	*at = '\0';
}

void append(char c)
{
	const char text[2] = {c, '\0'};
	append(text);
}

void append_unsigned(unsigned long long n)
{
	char digits[24];
	char *d = digits + sizeof digits - 1;
	*d = '\0';
	do {
		*--d = static_cast<char>('0' + n % 10);
		n /= 10;
	} while (n != 0);
	append(d);
}

void append_signed(long long n)
{
	if (n < 0) {
		append('-');
		append_unsigned(0ULL - static_cast<unsigned long long>(n));
	} else {
		append_unsigned(static_cast<unsigned long long>(n));
	}
}

void begin(const char *fault, unsigned line)
{
	at = record;
	append(fault);
	append('\n');
	append_unsigned(line);
	append('\n');
}

[[noreturn]] void stop()
{
	__builtin_trap();
}

// What clang passes to a handler.
struct Location {
	const char *file;
	std::uint32_t line;
	std::uint32_t column;
};
struct Type {
	std::uint16_t kind; // 0 an integer
	std::uint16_t info; // bit 0 signed, the rest log2 of its bits
	char name[1];       // 'int', quoted
};
struct OperationData {
	Location location;
	const Type *type;
};
struct BoundsData {
	Location location;
	const Type *array;
	const Type *index;
};
using Value = std::uintptr_t;

unsigned bits(const Type *type)
{
	return 1U << (type->info >> 1);
}

bool is_signed(const Type *type)
{
	return (type->info & 1) != 0;
}

// A value of up to 64 bits, sign-extended: those wider than a pointer are
// passed by their address.
unsigned long long raw_value(const Type *type, Value value)
{
	const unsigned width = bits(type);
	unsigned long long raw = value;
	if (width > sizeof(Value) * 8)
		__builtin_memcpy(&raw, reinterpret_cast<const void *>(value), sizeof raw);
	if (width < 64) {
		raw &= (1ULL << width) - 1;
		if (is_signed(type) && (raw >> (width - 1)) != 0)
			raw |= ~0ULL << width;
	}
	return raw;
}

void append_value(const Type *type, Value value)
{
	if (type->kind != 0 || bits(type) > 64) {
		append("a number");
		return;
	}
	const unsigned long long raw = raw_value(type, value);
	if (is_signed(type))
		append_signed(static_cast<long long>(raw));
	else
		append_unsigned(raw);
}

// The type's name without the quotes clang puts around it.
void append_type(const Type *type)
{
	const char *name = type->name;
	if (*name == '\'')
		++name;
	while (*name != '\0' && *name != '\'' && at < end)
		*at++ = *name++;
	*at = '\0';
}

[[noreturn]] void overflow(const OperationData *data, Value left, const char *operation,
                           Value right)
{
	begin("overflow", data->location.line);
	append_value(data->type, left);
	append(operation);
	append_value(data->type, right);
	append(" does not fit in ");
	append_type(data->type);
	stop();
}

} // namespace

// The places (line, column of the traced copy) of the program's % and %=,
// ended by a 0, so that a remainder's fault says %.  A program over no %
// has none.
extern "C" [[gnu::weak]] const std::uint32_t engine_faults_remainders[];

namespace {

bool is_remainder(const Location &location)
{
	if (engine_faults_remainders == nullptr)
		return false;
	for (const std::uint32_t *p = engine_faults_remainders; p[0] != 0; p += 2) {
		if (p[0] == location.line && p[1] == location.column)
			return true;
	}
	return false;
}

} // namespace

extern "C" {

[[noreturn]] void __ubsan_handle_add_overflow_abort(const OperationData *data, Value left,
                                                    Value right)
{
	overflow(data, left, " + ", right);
}

[[noreturn]] void __ubsan_handle_sub_overflow_abort(const OperationData *data, Value left,
                                                    Value right)
{
	overflow(data, left, " - ", right);
}

[[noreturn]] void __ubsan_handle_mul_overflow_abort(const OperationData *data, Value left,
                                                    Value right)
{
	overflow(data, left, " * ", right);
}

[[noreturn]] void __ubsan_handle_negate_overflow_abort(const OperationData *data, Value operand)
{
	begin("overflow", data->location.line);
	append("-(");
	append_value(data->type, operand);
	append(") does not fit in ");
	append_type(data->type);
	stop();
}

// A division or remainder by zero, or the smallest number divided by -1.
[[noreturn]] void __ubsan_handle_divrem_overflow_abort(const OperationData *data, Value left,
                                                       Value right)
{
	const char *operation = is_remainder(data->location) ? " % " : " / ";
	if (data->type->kind != 0 || bits(data->type) > 64 || raw_value(data->type, right) != 0)
		overflow(data, left, operation, right);
	begin("division", data->location.line);
	append_value(data->type, left);
	append(operation);
	append("0 divides by zero");
	stop();
}

// An index outside a C array the traced copy does not check itself.
[[noreturn]] void __ubsan_handle_out_of_bounds_abort(const BoundsData *data, Value index)
{
	begin("index", data->location.line);
	append("index ");
	append_value(data->index, index);
	append(" is outside an array of type ");
	append_type(data->array);
	stop();
}

void engine_fault_index(long long index, unsigned long long size, const char *name, int what,
                        unsigned line)
{
	begin("index", line);
	append("index ");
	append_signed(index);
	append(" is outside ");
	append(name);
	append(", which has ");
	const char *noun = what == engine_faults::characters ? " character" : " element";
	if (size == 0) {
		append("no");
		append(noun);
		append("s");
	} else {
		append_unsigned(size);
		append(noun);
		append(size == 1 ? ": " : "s: ");
		append(name);
		append("[0]");
		if (size > 1) {
			append(" to ");
			append(name);
			append('[');
			append_unsigned(size - 1);
			append(']');
		}
	}
	stop();
}

void engine_fault_unset(const char *name, unsigned line)
{
	begin("uninitialised", line);
	append(name);
	append(" is read before it was given a value");
	stop();
}

void engine_fault_deep(const char *function, unsigned depth)
{
	begin("stack", 0);
	append("the stack is too deep: ");
	append_unsigned(depth);
	append(" calls were running at once, the last of them to ");
	append(function);
	stop();
}

// Whether the program's stack in memory is nearly gone: the room left
// below this call must hold the deepest the library goes (a write of
// std::cout's, say) before the next call of the program's own is counted.
extern char __stack_low;

[[gnu::noinline]] bool engine_fault_stack_low()
{
	char here = 0;
	const auto at = reinterpret_cast<std::uintptr_t>(&here);
	__asm__ volatile("" : : "r"(&here) : "memory");
	return at < reinterpret_cast<std::uintptr_t>(&__stack_low) + 8192;
}

// The record of the fault that ended the run, or null if none did.  A
// stack the engine itself found too deep (`stack` 1) is said here too,
// with the calls that were running.
[[clang::export_name("engine_fault")]] const char *engine_fault(int stack)
{
	if (record[0] == '\0' && stack != 0) {
		begin("stack", 0);
		append("the stack is too deep: ");
		append_unsigned(engine_faults::depth);
		append(" calls were running at once");
	}
	return record[0] != '\0' ? record : nullptr;
}

} // extern "C"
