/*
 * Turns the JSON text of a table into checked cases, and writes lists of turns back into such
 * text. Builder takes the JSON parser's events and grows a tree of Values with their byte offsets;
 * Reader walks the finished tree and fills the Table, and both throw a TableError with file and
 * line at the first mistake. with_turns builds the tree a second time for its offsets, splices its
 * edits into the original text so that the rest keeps its layout, and parses the result again
 * before returning it.
 */
#include "table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>

namespace dialogue {

namespace {

// Deeper than any table needs; it keeps a hostile file from building a
// tree of values deeper than its reading walks.
constexpr int depth_max = 32;

// A JSON value and where it stands in its text.
struct Value {
	enum class Type { null, boolean, number, string, array, object };
	struct Member;

	Type type = Type::null;
	// The bytes [begin, end) of the text, brackets and quotes included; with_turns replaces
	// exactly this range.
	std::size_t begin = 0;
	std::size_t end = 0;
	bool boolean = false;
	double number = 0;
	std::string text; // a string's bytes
	std::vector<Value> items;
	std::vector<Member> members;

	const Value *find(std::string_view key) const;
};

struct Value::Member {
	std::string key;
	std::size_t key_begin = 0;
	Value value;
};

// Null when the key is absent, and for a value that is no object, since its members are empty. The
// pointer lasts only as long as the members stay unchanged.
const Value *Value::find(std::string_view key) const
{
	for (const auto &member : members)
		if (member.key == key)
			return &member.value;
	return nullptr;
}

int line_at(std::string_view text, std::size_t pos)
{
	pos = std::min(pos, text.size());
	return 1 + static_cast<int>(
	               std::count(text.begin(), text.begin() + static_cast<long>(pos), '\n'));
}

std::string count_of(std::size_t n, const char *one, const char *many)
{
	return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The text as the library's lexer reads it, one byte at a time, noting
// how far it has read: when an event comes, its token ends there.
class Reading {
public:
	using iterator_category = std::forward_iterator_tag;
	using value_type = char;
	using difference_type = std::ptrdiff_t;
	using pointer = const char *;
	using reference = const char &;

	Reading() = default;
	// The count is reached through a pointer, so the copies the parser makes all advance the same
	// one, which is the Builder's read_.
	Reading(const char *at, std::size_t *read) : at_(at), read_(read) {}
	reference operator*() const { return *at_; }
	Reading &operator++()
	{
		++at_;
		++*read_;
		return *this;
	}
	Reading operator++(int)
	{
		Reading old = *this;
		++*this;
		return old;
	}
	bool operator==(const Reading &other) const { return at_ == other.at_; }

private:
	const char *at_ = nullptr;
	std::size_t *read_ = nullptr;
};

// The values of a JSON text, each with its place in it, built from the
// events of nlohmann-json's parser, which does the reading; a member
// named twice is an error, as JSON leaves it to each reader to decide.
// A token begins at the first byte after the one before it that is no
// blank, ',' or ':', and ends where the lexer has read to when its event
// comes; only a number is read one byte past its end.
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
	Builder(std::string_view text, const std::string &file) : text_(text), file_(file) {}

	// Good for one call: the tree is moved out, and the counters and open containers are not set
	// back.
	Value document()
	{
		// The library's lexer would skip the mark without a word, so it has to be refused before
		// parsing starts.
		if (text_.starts_with("\xef\xbb\xbf"))
			fail(
			    0,
			    "the file begins with a byte order mark; save it as UTF-8 without one");
		Reading first(text_.data(), &read_), last(text_.data() + text_.size(), &read_);
		// The result needs no look: a syntax error, or text after the value, reaches parse_error,
		// which throws.
		nlohmann::json::sax_parse(first, last, this);
		return std::move(root_);
	}

	[[noreturn]] void fail(std::size_t at, const std::string &message) const
	{
		throw TableError(file_ + ":" + std::to_string(line_at(text_, at)) + ": " + message);
	}

	bool null() override
	{
		add(Value::Type::null);
		return true;
	}
	bool boolean(bool value) override
	{
		add(Value::Type::boolean).boolean = value;
		return true;
	}
	bool number_integer(number_integer_t value) override
	{
		add(Value::Type::number).number = static_cast<double>(value);
		return true;
	}
	bool number_unsigned(number_unsigned_t value) override
	{
		add(Value::Type::number).number = static_cast<double>(value);
		return true;
	}
	bool number_float(number_float_t value, const string_t &) override
	{
		add(Value::Type::number).number = value;
		return true;
	}
	bool string(string_t &value) override
	{
		add(Value::Type::string).text = std::move(value);
		return true;
	}
	bool binary(binary_t &) override { return false; } // JSON text has none
	bool start_object(std::size_t) override
	{
		open(Value::Type::object);
		return true;
	}
	bool key(string_t &name) override
	{
		Value::Member member;
		// Taken before done_ moves, because token_begin starts its search there.
		member.key_begin = token_begin();
		member.key = std::move(name);
		done_ = read_;
		// Only the innermost open object's names are compared, so {"a": {"a": 1}} passes while
		// {"a": 1, "a": 2} fails at the second name.
		auto [first, fresh] = keys_.back().emplace(member.key, member.key_begin);
		if (!fresh)
			fail(member.key_begin,
			     "\"" + member.key + "\" is given twice in one object (first on line " +
			         std::to_string(line_at(text_, first->second)) + ")");
		// The member goes in without its value; add() fills it when the value's event comes.
		open_.back()->members.push_back(std::move(member));
		return true;
	}
	bool end_object() override
	{
		// Arrays put nothing on keys_, so only the end of an object takes a map off.
		keys_.pop_back();
		close();
		return true;
	}
	bool start_array(std::size_t) override
	{
		open(Value::Type::array);
		return true;
	}
	bool end_array() override
	{
		close();
		return true;
	}
	bool parse_error(std::size_t position, const std::string &token,
	                 const nlohmann::detail::exception &error) override
	{
		// The position counts the bytes read, the failing one included: position 5 means offset 4.
		std::size_t at = position > 0 ? position - 1 : 0;
		std::string words = error.what();
		if (words.find("ill-formed UTF-8") != std::string::npos) {
			char byte[8];
			static_cast<void>(std::snprintf(byte, sizeof byte, "%02x",
			                                static_cast<unsigned char>(text_[at])));
			fail(at,
			     "the byte " + std::string(byte) +
			         " is not UTF-8: save the file as UTF-8, and write bytes that are "
			         "no character's as {\"hex\": \"" +
			         byte + "\"}, alone or in a list with strings");
		}
		if (token.ends_with("\\x"))
			fail(at,
			     "\\x is no escape in JSON: write a byte below 80 as \\u00HH, and "
			     "bytes that are no character's as {\"hex\": \"HH\"}, alone or in a "
			     "list with strings");
		// The library's own words, without its number and place.
		if (std::size_t end = words.find("] "); end != std::string::npos)
			words.erase(0, end + 2);
		if (words.starts_with("parse error at line "))
			words.erase(0, words.find(": ") + 2);
		// Drops the quoted input when that tail, its label included, is longer than 60 bytes; a
		// long string would otherwise fill the message.
		if (std::size_t last = words.find("; last read: ");
		    last != std::string::npos && words.size() - last > 60)
			words.erase(last);
		fail(at, words);
	}

private:
	std::size_t token_begin() const
	{
		// Brackets need no skipping: they are tokens themselves, and open() and close() move done_
		// past them.
		std::size_t at = done_;
		while (at < text_.size() &&
		       std::string_view(" \t\n\r,:").find(text_[at]) != std::string_view::npos)
			++at;
		return at;
	}

	// A value begun now, where its container has room for it.
	Value &add(Value::Type type)
	{
		Value value;
		value.type = type;
		value.begin = token_begin();
		value.end = read_;
		// The lexer knows a number has ended only from the byte after it. In "[12,3]" the event
		// for 12 comes with 4 bytes read, so the scan from offset 1 sets the end to 3 instead.
		if (type == Value::Type::number) {
			value.end = value.begin;
			while (value.end < text_.size() &&
			       std::string_view("+-.0123456789eE").find(text_[value.end]) !=
			           std::string_view::npos)
				++value.end;
		}
		done_ = value.end;
		// No container is open only for the outermost value, which becomes the root.
		if (open_.empty()) {
			root_ = std::move(value);
			return root_;
		}
		Value &container = *open_.back();
		if (container.type == Value::Type::array) {
			container.items.push_back(std::move(value));
			return container.items.back();
		}
		// In an object, key() has just added the member this value belongs to.
		return container.members.back().value = std::move(value);
	}

	void open(Value::Type type)
	{
		// The check comes before the container is added: 32 may be open at once, and the 33rd
		// fails.
		if (open_.size() >= depth_max)
			fail(token_begin(), "lists and objects nested more than " +
			                        std::to_string(depth_max) + " deep");
		open_.push_back(&add(type));
		if (type == Value::Type::object)
			keys_.emplace_back();
	}

	void close()
	{
		// add() ended the container just after its opening bracket; now it ends after the closing
		// one.
		open_.back()->end = read_;
		done_ = read_;
		open_.pop_back();
	}

	std::string_view text_;
	const std::string &file_;
	std::size_t read_ = 0; // what the lexer has read
	std::size_t done_ = 0; // where the last token ended
	Value root_;
	// The containers open, outermost first: each is the last of its own
	// container's values, which no value is added to while it is open.
	std::vector<Value *> open_;
	std::vector<std::map<std::string, std::size_t>> keys_;
};

// Compares with ASCII ranges rather than the locale's letters, so a name with an accented letter
// is refused everywhere alike.
bool is_identifier(const std::string &name)
{
	if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
		return false;
	return std::all_of(name.begin(), name.end(), [](char ch) {
		return ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
		       (ch >= '0' && ch <= '9');
	});
}

// A whole number in [0, max].
bool whole_number(const Value &value, double max, long long &number)
{
	// The range is checked before the cast, so that the cast cannot overflow, and in a negated
	// form that also refuses NaN. 3.0 passes as 3 and 3.5 fails; on failure the caller's number is
	// left as it was.
	if (value.type != Value::Type::number || !(value.number >= 0 && value.number <= max) ||
	    value.number != std::floor(value.number))
		return false;
	number = static_cast<long long>(value.number);
	return true;
}

// A last line without a newline counts too: "a\nb" has two lines, "a\n" one and "" none. This is
// how typed_lines divides the input into turns.
std::size_t lines_of_input(std::string_view input)
{
	auto newlines = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
	return newlines + (!input.empty() && !input.ends_with('\n') ? 1 : 0);
}

int hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// The member pointer lets one table serve both ways: read_modes sets the flag a name stands for,
// and Comparison::names lists the names whose flags are set.
struct Mode {
	const char *name;
	bool Comparison::*flag;
};
const Mode modes[] = {{"line-ends", &Comparison::line_ends},
                      {"case", &Comparison::letter_case},
                      {"whitespace", &Comparison::whitespace},
                      {"numbers", &Comparison::numbers}};

// In the order of the Visibility enumerators: read_visibility casts an index here to the enum, and
// visibility_name does the reverse. Reordering one without the other would swap meanings silently.
const char *const visibilities[] = {"visible", "hidden", "after_due_date", "after_published"};

// What a table gives for all its cases, and each case may give for itself.
struct Defaults {
	Comparison compare;
	// Kept apart from the bounds, because a tolerance of 0 may be given too; read() needs to know
	// in order to refuse one that no case uses.
	bool tolerance = false; // given
	Visibility visibility = Visibility::visible;
};

class Reader {
public:
	// Neither text nor file is copied: the view and the Builder's reference must stay valid until
	// read() returns.
	Reader(std::string_view text, const std::string &file) : text_(text), builder_(text, file)
	{}

	Table read()
	{
		Value doc = builder_.document();
		if (doc.type != Value::Type::object)
			fail(doc, "a table is an object with \"program\" and \"cases\"");
		// Unknown names are looked for first, so that a misspelt "case" is reported where it
		// stands and not as missing "cases".
		for (const auto &member : doc.members)
			if (!known(member.key,
			           {"program", "cases", "compare", "tolerance", "visibility"}))
				builder_.fail(
				    member.key_begin,
				    "unknown field \"" + member.key +
				        "\" (a table has \"program\", \"cases\", \"compare\", "
				        "\"tolerance\" and \"visibility\")");
		Table table;
		const Value *program = doc.find("program");
		// The type is tested before the text. Slashes of both kinds are refused, so the name can't
		// lead to another folder; a missing field is reported at the start of the table.
		if (!program || program->type != Value::Type::string || program->text.empty() ||
		    program->text.find_first_of("/\\") != std::string::npos ||
		    !is_utf8(program->text))
			fail(program ? *program : doc,
			     "\"program\" must be a string naming the program");
		table.program = program->text;
		// The defaults are complete before the first case is read, wherever they stand in the
		// file, because read_case copies them.
		Defaults defaults;
		if (const Value *compare = doc.find("compare"))
			read_modes(*compare, defaults.compare);
		if (const Value *tolerance = doc.find("tolerance")) {
			read_tolerance(*tolerance, defaults.compare);
			defaults.tolerance = true;
		}
		if (const Value *visibility = doc.find("visibility"))
			defaults.visibility = read_visibility(*visibility);
		const Value *cases = doc.find("cases");
		if (!cases || cases->type != Value::Type::array)
			fail(cases ? *cases : doc, "\"cases\" must be a list of cases");
		if (cases->items.empty())
			fail(*cases, "the table has no cases");
		// Each name taken so far, with the line of its case for the message.
		std::map<std::string, int> seen;
		bool numbers = false;
		for (const auto &item : cases->items) {
			Case entry = read_case(item, defaults);
			auto [first, fresh] = seen.emplace(entry.name, entry.line);
			// read_case has already required "name", so the find here cannot be null.
			if (!fresh)
				fail(*item.find("name"), "the name \"" + entry.name +
				                             "\" is taken by the case on line " +
				                             std::to_string(first->second));
			numbers = numbers || entry.compare.numbers;
			table.cases.push_back(std::move(entry));
		}
		// Can only be decided after the last case: the table may set no "numbers" itself while one
		// of its cases does.
		if (defaults.tolerance && !numbers)
			fail(*doc.find("tolerance"),
			     "\"tolerance\" is for \"numbers\", and no case "
			     "compares with \"numbers\"");
		return table;
	}

private:
	[[noreturn]] void fail(const Value &at, const std::string &message) const
	{
		builder_.fail(at.begin, message);
	}

	static bool known(const std::string &key, std::initializer_list<std::string_view> keys)
	{
		return std::find(keys.begin(), keys.end(), key) != keys.end();
	}

	// Reads one case, starting from the table's defaults. The order matters towards the end:
	// "tolerance" depends on the final modes, and "turns" on the input and output already decoded.
	Case read_case(const Value &value, const Defaults &defaults) const
	{
		if (value.type != Value::Type::object)
			fail(value, "a case is an object with \"name\", \"input\" and \"output\"");
		for (const auto &member : value.members)
			if (!known(member.key,
			           {"name", "why", "input", "output", "status", "example", "points",
			            "turns", "compare", "tolerance", "visibility"}))
				builder_.fail(
				    member.key_begin,
				    "unknown field \"" + member.key +
				        "\" (a case has name, why, input, output, status, example, "
				        "points, turns, compare, tolerance, visibility)");
		Case entry;
		entry.line = line_at(text_, value.begin);
		// With these three known to be there, the finds below are dereferenced without a check.
		for (const char *key : {"name", "input", "output"})
			if (!value.find(key))
				fail(value, std::string("the case has no \"") + key + "\"");
		const Value &name = *value.find("name");
		if (name.type != Value::Type::string)
			fail(name, "\"name\" must be a string");
		entry.name = name.text;
		if (!is_identifier(entry.name))
			fail(name,
			     "the name \"" + entry.name +
			         "\" is not made of letters, digits and _ with no digit first");
		if (const Value *why = value.find("why")) {
			if (why->type != Value::Type::string)
				fail(*why, "\"why\" must be a string");
			entry.why = why->text;
		}
		entry.input = bytes(*value.find("input"), "input");
		entry.output = bytes(*value.find("output"), "output");
		long long number = 0;
		if (const Value *status = value.find("status")) {
			if (!whole_number(*status, 255, number))
				fail(*status, "\"status\" must be a whole number from 0 to 255");
			entry.status = static_cast<int>(number);
		}
		if (const Value *example = value.find("example")) {
			if (example->type != Value::Type::boolean)
				fail(*example, "\"example\" must be true or false");
			entry.example = example->boolean;
		}
		if (const Value *points = value.find("points")) {
			if (points->type != Value::Type::number ||
			    !(points->number >= 0 && points->number <= 1e6))
				fail(*points, "\"points\" must be a number from 0 to 1000000");
			entry.points = points->number;
		}
		// A case's own "compare" replaces the table's modes instead of adding to them, but keeps
		// its bounds. With the table at ["case", "numbers"] and an absolute tolerance of 0.01, a
		// case that says "numbers" minds letter case again and still allows 0.01.
		entry.compare = defaults.compare;
		if (const Value *compare = value.find("compare")) {
			entry.compare = Comparison{};
			read_modes(*compare, entry.compare);
			entry.compare.absolute = defaults.compare.absolute;
			entry.compare.relative = defaults.compare.relative;
		}
		if (const Value *tolerance = value.find("tolerance")) {
			// Looks at the modes settled above, so a case may rely on "numbers" from the table.
			if (!entry.compare.numbers)
				fail(*tolerance, "\"tolerance\" is for \"numbers\", which the case "
				                 "does not compare with");
			read_tolerance(*tolerance, entry.compare);
		}
		entry.visibility = defaults.visibility;
		if (const Value *visibility = value.find("visibility"))
			entry.visibility = read_visibility(*visibility);
		if (const Value *turns = value.find("turns"))
			read_turns(*turns, entry);
		return entry;
	}

	void read_modes(const Value &value, Comparison &compare) const
	{
		const std::string rule = "\"compare\" must be \"exact\", \"line-ends\", \"case\", "
		                         "\"whitespace\", \"numbers\" or a list of them";
		std::vector<const Value *> names;
		// A single name is handled as a list of one, so both forms meet the same checks; an empty
		// list is an error, not "exact".
		if (value.type == Value::Type::array)
			for (const auto &item : value.items)
				names.push_back(&item);
		else
			names.push_back(&value);
		if (names.empty())
			fail(value, rule);
		for (const Value *name : names) {
			if (name->type != Value::Type::string)
				fail(*name, rule);
			// "exact" sets no flag: it is the state with none set, and Comparison::names gives the
			// word back for it.
			if (name->text == "exact") {
				if (names.size() > 1)
					fail(*name, "\"exact\" stands alone: with it no difference "
					            "goes uncounted");
				continue;
			}
			auto mode =
			    std::find_if(std::begin(modes), std::end(modes),
			                 [&](const Mode &m) { return name->text == m.name; });
			if (mode == std::end(modes))
				fail(*name, rule);
			// Both callers pass a Comparison no mode has been read into, so a flag already set
			// means the name was repeated.
			if (compare.*mode->flag)
				fail(*name, "\"" + name->text + "\" is given twice");
			compare.*mode->flag = true;
		}
	}

	void read_tolerance(const Value &value, Comparison &compare) const
	{
		const std::string rule = "\"tolerance\" must be an object with \"absolute\", "
		                         "\"relative\" or both, each a number from 0 up";
		if (value.type != Value::Type::object || value.members.empty())
			fail(value, rule);
		// Both bounds start again from 0, so a case's tolerance replaces the table's whole: giving
		// only "relative" does not keep the table's "absolute".
		compare.absolute = compare.relative = 0;
		for (const auto &member : value.members) {
			double *bound = member.key == "absolute"   ? &compare.absolute
			                : member.key == "relative" ? &compare.relative
			                                           : nullptr;
			if (!bound)
				builder_.fail(member.key_begin, rule);
			// Written as a negation so that NaN would fail as well.
			if (member.value.type != Value::Type::number || !(member.value.number >= 0))
				fail(member.value, rule);
			*bound = member.value.number;
		}
	}

	Visibility read_visibility(const Value &value) const
	{
		for (std::size_t i = 0; i < std::size(visibilities); ++i)
			if (value.type == Value::Type::string && value.text == visibilities[i])
				return static_cast<Visibility>(i);
		fail(value, "\"visibility\" must be \"visible\", \"hidden\", \"after_due_date\" or "
		            "\"after_published\"");
	}

	void read_turns(const Value &turns, Case &entry) const
	{
		std::string rule =
		    "\"turns\" must be a list of output lengths, each at least the one "
		    "before it and at most the output's " +
		    count_of(entry.output.size(), "byte", "bytes");
		if (turns.type != Value::Type::array)
			fail(turns, rule);
		// Each line of input takes one turn, and up to end_presses_max presses of Ctrl-D may
		// follow the last line.
		std::size_t most = lines_of_input(entry.input) + end_presses_max;
		if (turns.items.size() > most)
			fail(turns, "\"turns\" has " + std::to_string(turns.items.size()) +
			                " turns; the input's lines and the Ctrl-D typed after them "
			                "make at most " +
			                std::to_string(most));
		long long before = 0;
		for (const auto &item : turns.items) {
			long long at = 0;
			// Equal neighbours are allowed, for lines typed with no output between them. For an
			// output of 5 bytes [2, 2, 5] passes, while [3, 2] goes back and [6] is past the end.
			if (!whole_number(item, static_cast<double>(entry.output.size()), at) ||
			    at < before)
				fail(item, rule);
			entry.turns.push_back(static_cast<std::size_t>(at));
			before = at;
		}
		// Set for an empty list too, which sets it apart from a case without "turns".
		entry.has_turns = true;
	}

	// A string, bytes in hexadecimal, or a list of them one after another.
	std::string bytes(const Value &value, const std::string &key) const
	{
		const std::string rule =
		    "\"" + key +
		    "\" must be a string, {\"hex\": \"...\"} for bytes that are "
		    "no character's, or a list of them";
		if (value.type != Value::Type::array)
			return piece(value, rule);
		// Lists do not nest, since piece() takes no array. ["a", {"hex": "ff"}] gives the two
		// bytes 61 and ff, and an empty list gives no bytes.
		std::string joined;
		for (const auto &item : value.items)
			joined += piece(item, rule);
		return joined;
	}

	std::string piece(const Value &value, const std::string &rule) const
	{
		if (value.type == Value::Type::string)
			return value.text;
		const Value *hex = value.find("hex");
		// Exactly one member, so that a second field beside "hex" is refused rather than ignored.
		if (value.type != Value::Type::object || !hex || value.members.size() != 1)
			fail(value, rule);
		const std::string hex_rule =
		    "\"hex\" must be a string of two hexadecimal digits a "
		    "byte, with blanks between bytes or none, as in \"ff\" "
		    "or \"c3 a9\"";
		if (hex->type != Value::Type::string)
			fail(*hex, hex_rule);
		std::string out;
		const std::string &digits = hex->text;
		for (std::size_t i = 0; i < digits.size();) {
			// Blanks count only after a first byte, so a leading one is an error and a trailing
			// one is not. In "c3 a9" the pair at 0 gives 12 * 16 + 3 = 195, the blank at 2 is
			// passed over, and the next pair starts at 3.
			if (digits[i] == ' ' && !out.empty()) {
				++i;
				continue;
			}
			int high = hex_digit(digits[i]);
			// An odd digit at the end has no partner and gets -1, which fails below, as does a
			// blank inside a pair.
			int low = i + 1 < digits.size() ? hex_digit(digits[i + 1]) : -1;
			if (high < 0 || low < 0)
				fail(*hex, hex_rule);
			out += static_cast<char>(high * 16 + low);
			i += 2;
		}
		return out;
	}

	std::string_view text_;
	Builder builder_;
};

} // namespace

// The names come in the order of the modes table, not as the file gave them, and the list is never
// empty.
std::vector<const char *> Comparison::names() const
{
	std::vector<const char *> names;
	for (const Mode &mode : modes)
		if (this->*mode.flag)
			names.push_back(mode.name);
	if (names.empty())
		names.push_back("exact");
	return names;
}

const char *visibility_name(Visibility visibility)
{
	return visibilities[static_cast<std::size_t>(visibility)];
}

// The length in bytes of the character the text begins with, or 0 when the text is empty or does
// not begin with well-formed UTF-8.
std::size_t utf8_length(std::string_view text)
{
	// Past the end a byte reads as 0, which no continuation range includes, so a character cut
	// short fails without a separate length check.
	auto byte = [&](std::size_t i) {
		return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
	};
	unsigned lead = byte(0);
	auto follows = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xbf) {
		return byte(i) >= low && byte(i) <= high;
	};
	if (lead < 0x80)
		return text.empty() ? 0 : 1;
	// c0 and c1 are left out: they could only begin a longer spelling of an ASCII character.
	if (lead >= 0xc2 && lead <= 0xdf)
		return follows(1) ? 2 : 0;
	if (lead >= 0xe0 && lead <= 0xef) {
		// The second byte is held tighter after two leads: from a0 after e0, against overlong
		// forms, and up to 9f after ed, against surrogates. So ed a0 80 gives 0.
		unsigned low = lead == 0xe0 ? 0xa0 : 0x80, high = lead == 0xed ? 0x9f : 0xbf;
		return follows(1, low, high) && follows(2) ? 3 : 0;
	}
	if (lead >= 0xf0 && lead <= 0xf4) {
		// Likewise from 90 after f0, against overlong forms, and up to 8f after f4, which ends the
		// range at U+10FFFF.
		unsigned low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
		return follows(1, low, high) && follows(2) && follows(3) ? 4 : 0;
	}
	return 0;
}

bool is_utf8(std::string_view bytes)
{
	while (!bytes.empty()) {
		std::size_t length = utf8_length(bytes);
		// Has to return here: removing a prefix of 0 bytes would loop for ever.
		if (length == 0)
			return false;
		bytes.remove_prefix(length);
	}
	return true;
}

Table parse_table(std::string_view text, const std::string &file)
{
	return Reader(text, file).read();
}

// Takes one entry for each case, in the table's order; a null one leaves its case as it is.
std::string with_turns(std::string_view text, const std::string &file,
                       const std::vector<const std::vector<std::size_t> *> &turns)
{
	// Throws on a bad table, so that the code below may count on "cases" being a list of objects
	// that have members.
	parse_table(text, file);
	// A second pass, because the parsed Table does not keep the offsets the edits need.
	Value doc = Builder(text, file).document();
	const Value &cases = *doc.find("cases");
	if (turns.size() != cases.items.size())
		throw TableError(file + ": " + std::to_string(turns.size()) +
		                 " lists of turns for " + std::to_string(cases.items.size()) +
		                 " cases");
	struct Edit {
		std::size_t begin, end;
		std::string text;
	};
	std::vector<Edit> edits;
	for (std::size_t i = 0; i < turns.size(); ++i) {
		if (!turns[i])
			continue;
		const Value &entry = cases.items[i];
		std::string list = "[";
		for (std::size_t k = 0; k < turns[i]->size(); ++k)
			list += (k ? ", " : "") + std::to_string((*turns[i])[k]);
		list += "]";
		// An existing list is replaced where it stands; its range covers both brackets.
		if (const Value *old = entry.find("turns")) {
			edits.push_back({old->begin, old->end, list});
			continue;
		}
		// After the last member, laid out as it is.
		const auto &last = entry.members.back();
		// Finds whether the last member starts a line inside the case. If it does, with only
		// blanks before it, the new member gets a line with the same indent; for {"name": "a",
		// ...} on one line it follows after a comma and a space.
		std::size_t line_start = text.rfind('\n', last.key_begin);
		bool own_line = line_start != std::string_view::npos && line_start > entry.begin;
		std::string_view indent =
		    own_line ? text.substr(line_start + 1, last.key_begin - line_start - 1) : "";
		own_line = own_line && indent.find_first_not_of(" \t") == std::string_view::npos;
		std::string member = own_line ? ",\n" + std::string(indent) : std::string(", ");
		edits.push_back({last.value.end, last.value.end, member + "\"turns\": " + list});
	}
	std::string out(text);
	// Cases stand in ascending order in the text, and so do the edits. Working from the last to
	// the first keeps the earlier offsets true while the text changes length.
	for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
		out.replace(edit->begin, edit->end - edit->begin, edit->text);
	// The lists come from the caller unchecked: one that goes backwards or past the output throws
	// here instead of being returned.
	parse_table(out, file);
	return out;
}

Table read_table(const std::string &path)
{
	// Cleared so that an older error is not reported as this one; if opening fails without setting
	// errno, the message falls back to ENOENT.
	errno = 0;
	std::ifstream in(path, std::ios::binary);
	if (!in)
		throw TableError(path +
		                 ": cannot be read: " + std::strerror(errno ? errno : ENOENT));
	std::ostringstream text;
	text << in.rdbuf();
	// Only a read error counts here. An empty file merely sets a fail bit on the string stream,
	// and its empty text is then refused by the parser.
	if (in.bad())
		throw TableError(path + ": cannot be read: " + std::strerror(errno));
	return parse_table(text.str(), path);
}

} // namespace dialogue
