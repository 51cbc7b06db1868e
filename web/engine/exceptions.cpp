// C++ exceptions for the engine's programs, by WebAssembly's exception
// handling (clang's -fwasm-exceptions).  The toolchain's libc++abi is built
// without exceptions, so this is the part of the C++ ABI that throws and
// catches: the header before a thrown object, the choice of catch clause,
// and the stack of exceptions being handled.  A program runs one thread, so
// the state is plain globals.
//
// `throw` carries the address of the header through the tag
// __cpp_exception.  The landing pad of a try block with typed clauses asks
// _Unwind_CallPersonality which clause takes the exception: the function's
// table of clauses (the compiler's usual one, whose call sites are numbered
// by landing pad) gives the candidate types, and libc++abi's own type_info
// classes say whether one catches the thrown type, and where the caught
// object then is (a base class, a pointer).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <new>
#include <stdexcept>
#include <typeinfo>

asm(".globl __cpp_exception\n.tagtype __cpp_exception i32\n__cpp_exception:\n");

namespace __cxxabiv1 {

// libc++abi's base of every type_info, as far as its virtual can_catch: the
// only thing here that depends on that library's insides.
class __shim_type_info : public std::type_info {
public:
	~__shim_type_info() override;
	virtual void noop1() const;
	virtual void noop2() const;
	virtual bool can_catch(const __shim_type_info *thrown, void *&adjusted) const = 0;
};

} // namespace __cxxabiv1

namespace {

struct Header {
	std::type_info *type;
	void *(*destroy)(void *); // on WebAssembly a destructor returns its object
	Header *next;             // the exception caught before this one
	int handlers;             // catch clauses it is in; negated while it is rethrown
	unsigned references;      // std::exception_ptrs to it, and one while it is thrown
	void *adjusted;           // the object as the clause that caught it takes it
	Header *primary;          // what a rethrown std::exception_ptr throws, or null
};

// The thrown object follows its header, aligned as malloc would align it.
constexpr std::size_t alignment = alignof(std::max_align_t);
constexpr std::size_t header_size = (sizeof(Header) + alignment - 1) & ~(alignment - 1);

Header *caught = nullptr;    // the innermost exception being handled
unsigned uncaught = 0;       // thrown and not yet caught
Header *in_flight = nullptr; // the latest thrown

Header *header_of(void *object)
{
	return reinterpret_cast<Header *>(static_cast<char *>(object) - header_size);
}

void *object_of(Header *h)
{
	return reinterpret_cast<char *>(h->primary != nullptr ? h->primary : h) + header_size;
}

[[noreturn]] void raise(Header *h)
{
	h->adjusted = object_of(h);
	in_flight = h;
	++uncaught;
	__builtin_wasm_throw(0, h);
}

void release(Header *h)
{
	if (--h->references != 0)
		return;
	if (h->destroy != nullptr)
		h->destroy(object_of(h));
	std::free(h);
}

// Done with an exception whose last handler has ended.
void finish(Header *h)
{
	if (h->primary != nullptr) {
		Header *primary = h->primary;
		std::free(h);
		release(primary);
	} else {
		release(h);
	}
}

bool catches(const std::type_info *clause, Header *h, void *&adjusted)
{
	using __cxxabiv1::__shim_type_info;
	return static_cast<const __shim_type_info *>(clause)->can_catch(
	    static_cast<const __shim_type_info *>(h->type), adjusted);
}

// ---- the table of a function's catch clauses (DWARF's encodings) ----------

constexpr std::uint8_t omit = 0xff;
constexpr std::uint8_t indirect = 0x80;

std::uintptr_t uleb(const std::uint8_t *&p)
{
	std::uintptr_t value = 0;
	unsigned shift = 0;
	std::uint8_t byte;
	do {
		byte = *p++;
		value |= static_cast<std::uintptr_t>(byte & 0x7f) << shift;
		shift += 7;
	} while (byte & 0x80);
	return value;
}

std::intptr_t sleb(const std::uint8_t *&p)
{
	std::uintptr_t value = 0;
	unsigned shift = 0;
	std::uint8_t byte;
	do {
		byte = *p++;
		value |= static_cast<std::uintptr_t>(byte & 0x7f) << shift;
		shift += 7;
	} while (byte & 0x80);
	if ((byte & 0x40) != 0 && shift < 8 * sizeof value)
		value |= ~std::uintptr_t{0} << shift;
	return static_cast<std::intptr_t>(value);
}

std::size_t encoded_size(std::uint8_t encoding)
{
	switch (encoding & 0x0f) {
	case 0x02: // udata2
	case 0x0a: // sdata2
		return 2;
	case 0x04: // udata8
	case 0x0c: // sdata8
		return 8;
	default: // absptr, udata4, sdata4
		return 4;
	}
}

std::uintptr_t fixed(const std::uint8_t *p, std::uint8_t encoding)
{
	std::uintptr_t value = 0;
	std::memcpy(&value, p,
	            encoded_size(encoding) < sizeof value ? encoded_size(encoding) : sizeof value);
	if ((encoding & indirect) != 0 && value != 0)
		std::memcpy(&value, reinterpret_cast<const void *>(value), sizeof value);
	return value;
}

void skip_encoded(const std::uint8_t *&p, std::uint8_t encoding)
{
	if ((encoding & 0x0f) == 0x01)
		uleb(p);
	else if ((encoding & 0x0f) == 0x09)
		sleb(p);
	else
		p += encoded_size(encoding);
}

} // namespace

// What the compiler's landing pads and the personality share.
extern "C" {

struct {
	std::uintptr_t landing_pad; // which landing pad of its function
	std::uintptr_t table;       // the function's table of clauses
	std::uintptr_t selector;    // the clause that catches, from 1; 0 for none
} __wasm_lpad_context;

int _Unwind_CallPersonality(void *exception)
{
	constexpr int handler_found = 6, continue_unwind = 8;
	auto *h = static_cast<Header *>(exception);
	__wasm_lpad_context.selector = 0;
	const auto *p = reinterpret_cast<const std::uint8_t *>(__wasm_lpad_context.table);
	if (p == nullptr)
		return continue_unwind;
	const std::uint8_t start_encoding = *p++;
	if (start_encoding != omit)
		skip_encoded(p, start_encoding);
	const std::uint8_t type_encoding = *p++;
	const std::uint8_t *types = nullptr;
	if (type_encoding != omit) {
		const std::uintptr_t offset = uleb(p);
		types = p + offset;
	}
	++p; // the call sites' encoding: they are numbered here
	const std::uintptr_t length = uleb(p);
	const std::uint8_t *sites = p;
	const std::uint8_t *actions = p + length;
	std::uintptr_t action = 0;
	for (std::uintptr_t site = 0; sites < actions; ++site) {
		uleb(sites);
		action = uleb(sites);
		if (site == __wasm_lpad_context.landing_pad)
			break;
		action = 0;
	}
	if (action == 0 || types == nullptr)
		return continue_unwind;
	const std::uint8_t *record = actions + action - 1;
	for (;;) {
		const std::intptr_t clause = sleb(record);
		const std::uint8_t *next_at = record;
		const std::intptr_t next = sleb(record);
		if (clause > 0) {
			const std::uintptr_t at =
			    fixed(types - static_cast<std::uintptr_t>(clause) *
			                      encoded_size(type_encoding),
			          type_encoding);
			const auto *type = reinterpret_cast<const std::type_info *>(at);
			void *adjusted = object_of(h);
			// A null type is catch (...).
			if (type == nullptr || catches(type, h, adjusted)) {
				h->adjusted = adjusted;
				__wasm_lpad_context.selector = static_cast<std::uintptr_t>(clause);
				return handler_found;
			}
		}
		if (next == 0)
			return continue_unwind;
		record = next_at + next;
	}
}

void *__cxa_allocate_exception(std::size_t size) noexcept
{
	const std::size_t total = (header_size + size + alignment - 1) & ~(alignment - 1);
	void *block = std::aligned_alloc(alignment, total);
	if (block == nullptr)
		std::terminate();
	std::memset(block, 0, header_size);
	return static_cast<char *>(block) + header_size;
}

void __cxa_free_exception(void *object) noexcept
{
	std::free(header_of(object));
}

__cxxabiv1::__cxa_exception *__cxa_init_primary_exception(void *object, std::type_info *type,
                                                          void *(*destroy)(void *)) noexcept
{
	Header *h = header_of(object);
	h->type = type;
	h->destroy = destroy;
	h->references = 0;
	return reinterpret_cast<__cxxabiv1::__cxa_exception *>(h);
}

void __cxa_throw(void *object, std::type_info *type, void *(*destroy)(void *))
{
	__cxa_init_primary_exception(object, type, destroy);
	Header *h = header_of(object);
	h->references = 1;
	raise(h);
}

void *__cxa_get_exception_ptr(void *exception) noexcept
{
	return static_cast<Header *>(exception)->adjusted;
}

void *__cxa_begin_catch(void *exception) noexcept
{
	auto *h = static_cast<Header *>(exception);
	if (h == nullptr)
		return nullptr;
	h->handlers = h->handlers < 0 ? -h->handlers + 1 : h->handlers + 1;
	if (caught != h) {
		h->next = caught;
		caught = h;
	}
	--uncaught;
	return h->adjusted;
}

void __cxa_end_catch()
{
	Header *h = caught;
	if (h == nullptr)
		return;
	if (h->handlers < 0) {
		// Rethrown: it is no longer handled here, but lives on.
		if (++h->handlers == 0)
			caught = h->next;
	} else if (--h->handlers == 0) {
		caught = h->next;
		finish(h);
	}
}

void __cxa_rethrow()
{
	Header *h = caught;
	if (h == nullptr)
		std::terminate();
	h->handlers = -h->handlers;
	raise(h);
}

std::type_info *__cxa_current_exception_type()
{
	return caught != nullptr ? caught->type : nullptr;
}

bool __cxa_uncaught_exception() noexcept
{
	return uncaught != 0;
}

unsigned int __cxa_uncaught_exceptions() noexcept
{
	return uncaught;
}

// std::exception_ptr holds the thrown object of a primary exception.
void *__cxa_current_primary_exception() noexcept
{
	if (caught == nullptr)
		return nullptr;
	Header *primary = caught->primary != nullptr ? caught->primary : caught;
	++primary->references;
	return object_of(primary);
}

void __cxa_increment_exception_refcount(void *object) noexcept
{
	if (object != nullptr)
		++header_of(object)->references;
}

void __cxa_decrement_exception_refcount(void *object) noexcept
{
	if (object != nullptr)
		release(header_of(object));
}

// Throws the primary exception again, through a header of its own, so that
// it can be in flight and caught more than once.
void __cxa_rethrow_primary_exception(void *object)
{
	if (object == nullptr)
		return;
	Header *primary = header_of(object);
	auto *h = static_cast<Header *>(std::calloc(1, sizeof(Header)));
	if (h == nullptr)
		std::terminate();
	h->type = primary->type;
	h->primary = primary;
	++primary->references;
	raise(h);
}

} // extern "C"

// ---- the end of a run on an exception --------------------------------------

namespace {

// Why the run is ending, once it is: what engine_ending() tells the worker.
char ending[512];

void append(char *&at, const char *text)
{
	char *const end = ending + sizeof ending;
	while (*text != '\0' && at + 1 < end)
		*at++ = *text++;
	*at = '\0';
}

// The name of a thrown type from its mangled name, for the few forms a
// course throws: a fundamental type, a pointer to one (throw "text"), and a
// class, in a namespace or not (std::out_of_range, Overdrawn).  Anything
// else keeps its mangled name.  The library's demangler would be most of
// a program's size.
void append_type(char *&at, const char *mangled)
{
	struct Fundamental {
		char code;
		const char *name;
	};
	static constexpr Fundamental fundamentals[] = {
	    {'i', "int"},           {'j', "unsigned int"},   {'l', "long"},
	    {'m', "unsigned long"}, {'x', "long long"},      {'y', "unsigned long long"},
	    {'s', "short"},         {'t', "unsigned short"}, {'c', "char"},
	    {'a', "signed char"},   {'h', "unsigned char"},  {'b', "bool"},
	    {'f', "float"},         {'d', "double"},         {'e', "long double"},
	};
	const char *p = mangled;
	const bool pointer = *p == 'P';
	if (pointer)
		++p;
	const bool constant = *p == 'K';
	if (constant)
		++p;
	if (constant)
		append(at, "const ");
	bool known = false;
	if (p[0] != '\0' && p[1] == '\0') {
		for (const Fundamental &f : fundamentals)
			if (f.code == *p) {
				append(at, f.name);
				known = true;
			}
	} else {
		const bool nested = *p == 'N';
		if (nested)
			++p;
		int parts = 0;
		for (;;) {
			if (p[0] == 'S' && p[1] == 't') {
				append(at, "std");
				p += 2;
				++parts;
				continue;
			} else if (*p >= '1' && *p <= '9') {
				std::size_t length = 0;
				while (*p >= '0' && *p <= '9')
					length = length * 10 + static_cast<std::size_t>(*p++ - '0');
				if (strnlen(p, length) < length)
					break;
				// libc++'s inline namespace is no part of the name a learner
				// reads.
				if (length != 3 || p[0] != '_' || p[1] != '_' || p[2] < '0' ||
				    p[2] > '9') {
					if (parts++ > 0)
						append(at, "::");
					char part[64];
					const std::size_t kept =
					    length < sizeof part ? length : sizeof part - 1;
					std::memcpy(part, p, kept);
					part[kept] = '\0';
					append(at, part);
				}
				p += length;
			} else {
				break;
			}
			if (!nested)
				break;
		}
		known = parts > 0 && (nested ? p[0] == 'E' && p[1] == '\0' : *p == '\0');
	}
	if (!known) {
		at = ending;
		append(at, "an exception of a type whose name is ");
		append(at, mangled);
		return;
	}
	if (pointer)
		append(at, " *");
}

// "std::out_of_range: vector", "int", "const char *: text too long":
// the type of what was thrown and, for a std::exception, its what(); a
// thrown text says itself.
void say_ending(Header *h)
{
	char *at = ending;
	if (h == nullptr) {
		append(at, "std::terminate() was called");
		return;
	}
	append_type(at, h->type->name());
	void *object = object_of(h);
	if (catches(&typeid(std::exception), h, object)) {
		append(at, ": ");
		append(at, static_cast<const std::exception *>(object)->what());
	} else if (std::strcmp(h->type->name(), "PKc") == 0) {
		append(at, ": ");
		append(at, *static_cast<const char *const *>(object));
	}
	if (std::strcmp(h->type->name(), typeid(std::bad_alloc).name()) == 0) {
		char size[16];
		char *digit = size + sizeof size - 1;
		*digit = '\0';
		for (auto mib = __builtin_wasm_memory_size(0) / 16;
		     digit == size + sizeof size - 1 || mib != 0; mib /= 10)
			*--digit = static_cast<char>('0' + mib % 10);
		append(at, " (the program has used all of its ");
		append(at, digit);
		append(at, " MiB of memory)");
	}
}

[[noreturn]] void terminate_run()
{
	if (ending[0] == '\0')
		say_ending(caught);
	std::abort();
}

} // namespace

extern "C" {

// Ends the run with `words` as its reason.
[[noreturn]] void engine_end_with(const char *words)
{
	char *at = ending;
	append(at, words);
	std::abort();
}

// Says, once the worker has seen the run end by a trap or by an exception
// that left main, whether an exception ended it, and which; null if none.
// Exported by its own name, so that only a program that throws links this
// file in.
[[clang::export_name("engine_ending")]] const char *engine_ending(int escaped)
{
	if (escaped != 0 && ending[0] == '\0')
		say_ending(in_flight);
	return ending[0] != '\0' ? ending : nullptr;
}

// libc++abi's handlers, in place of its own (cxa_default_handlers), so that
// std::terminate says why the run ends.  The program may set its own.
void (*__cxa_terminate_handler)() = terminate_run;
void (*__cxa_unexpected_handler)() = terminate_run;
void (*__cxa_new_handler)() = nullptr;

} // extern "C"

namespace std {

terminate_handler set_terminate(terminate_handler handler) noexcept
{
	const terminate_handler previous = __cxa_terminate_handler;
	__cxa_terminate_handler = handler != nullptr ? handler : terminate_run;
	return previous;
}

// Gone from the language since C++17, but the library's ABI keeps it.
void (*set_unexpected(void (*handler)()) noexcept)()
{
	void (*const previous)() = __cxa_unexpected_handler;
	__cxa_unexpected_handler = handler != nullptr ? handler : terminate_run;
	return previous;
}

new_handler set_new_handler(new_handler handler) noexcept
{
	const new_handler previous = __cxa_new_handler;
	__cxa_new_handler = handler;
	return previous;
}

} // namespace std

// A program that runs out of memory (the linker bounds it) gets
// std::bad_alloc, which libc++abi's own operator new cannot throw.
void *operator new(std::size_t size)
{
	for (;;) {
		if (void *p = std::malloc(size != 0 ? size : 1))
			return p;
		if (__cxa_new_handler == nullptr)
			throw std::bad_alloc();
		__cxa_new_handler();
	}
}

void *operator new[](std::size_t size)
{
	return ::operator new(size);
}
