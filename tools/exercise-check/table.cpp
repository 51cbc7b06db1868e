#include "table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <utility>

namespace dialogue {

namespace {

// Ctrl-D presses after the last line that a case's turns may hold: the
// checker types at most this many when the program reads on at the end.
constexpr std::size_t end_presses_max = 8;
// Deeper than any table needs; it keeps the reading of a hostile file
// from running out of stack.
constexpr int depth_max = 32;

// A JSON value and where it stands in its text.
struct Value {
	enum class Type { null, boolean, number, string, array, object };
	struct Member;

	Type type = Type::null;
	std::size_t begin = 0;
	std::size_t end = 0;
	bool boolean = false;
	std::string text; // a string's bytes, or a number as written
	std::vector<Value> items;
	std::vector<Member> members;

	const Value *find(std::string_view key) const;
};

struct Value::Member {
	std::string key;
	std::size_t key_begin = 0;
	Value value;
};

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

std::string hex_byte(unsigned char c)
{
	char text[8];
	static_cast<void>(std::snprintf(text, sizeof text, "\\x%02x", c));
	return text;
}

// The length of the UTF-8 character that `text` begins with, or 0 if it
// does not begin with one: no overlong forms, no surrogates, nothing past
// U+10FFFF.
std::size_t utf8_length(std::string_view text)
{
	auto byte = [&](std::size_t i) {
		return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
	};
	unsigned lead = byte(0);
	auto follows = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xbf) {
		return byte(i) >= low && byte(i) <= high;
	};
	if (lead < 0x80)
		return text.empty() ? 0 : 1;
	if (lead >= 0xc2 && lead <= 0xdf)
		return follows(1) ? 2 : 0;
	if (lead >= 0xe0 && lead <= 0xef) {
		unsigned low = lead == 0xe0 ? 0xa0 : 0x80, high = lead == 0xed ? 0x9f : 0xbf;
		return follows(1, low, high) && follows(2) ? 3 : 0;
	}
	if (lead >= 0xf0 && lead <= 0xf4) {
		unsigned low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
		return follows(1, low, high) && follows(2) && follows(3) ? 4 : 0;
	}
	return 0;
}

void append_utf8(std::string &out, unsigned code)
{
	if (code < 0x80) {
		out += static_cast<char>(code);
	} else if (code < 0x800) {
		out += static_cast<char>(0xc0 | code >> 6);
		out += static_cast<char>(0x80 | (code & 0x3f));
	} else if (code < 0x10000) {
		out += static_cast<char>(0xe0 | code >> 12);
		out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
		out += static_cast<char>(0x80 | (code & 0x3f));
	} else {
		out += static_cast<char>(0xf0 | code >> 18);
		out += static_cast<char>(0x80 | (code >> 12 & 0x3f));
		out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
		out += static_cast<char>(0x80 | (code & 0x3f));
	}
}

// JSON as RFC 8259 has it, with the escape \xHH in strings, every value
// with its place in the text, and a member named twice an error.
class Parser {
public:
	Parser(std::string_view text, const std::string &file) : text_(text), file_(file) {}

	Value document()
	{
		if (text_.starts_with("\xef\xbb\xbf"))
			fail(
			    0,
			    "the file begins with a byte order mark; save it as UTF-8 without one");
		blank();
		Value value = parse_value(0);
		blank();
		if (pos_ < text_.size())
			fail(pos_,
			     "expected the end of the file after the table, found " + found());
		return value;
	}

	[[noreturn]] void fail(std::size_t at, const std::string &message) const
	{
		throw TableError(file_ + ":" + std::to_string(line_at(text_, at)) + ": " + message);
	}

private:
	bool at_end() const { return pos_ >= text_.size(); }
	char peek() const { return at_end() ? '\0' : text_[pos_]; }

	std::string found() const
	{
		if (at_end())
			return "the end of the file";
		auto c = static_cast<unsigned char>(text_[pos_]);
		if (c > 0x20 && c < 0x7f)
			return std::string("'") + text_[pos_] + "'";
		if (c == '\n')
			return "the end of the line";
		return hex_byte(c);
	}

	void blank()
	{
		while (!at_end() &&
		       (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
			++pos_;
	}

	Value parse_value(int depth)
	{
		if (depth > depth_max)
			fail(pos_, "lists and objects nested more than " +
			               std::to_string(depth_max) + " deep");
		Value value;
		value.begin = pos_;
		switch (peek()) {
		case '{':
			parse_object(value, depth);
			break;
		case '[':
			parse_array(value, depth);
			break;
		case '"':
			value.type = Value::Type::string;
			value.text = parse_string();
			break;
		default:
			if (peek() == '-' || (peek() >= '0' && peek() <= '9')) {
				value.type = Value::Type::number;
				value.text = parse_number();
			} else if (!literal(value)) {
				fail(pos_, "expected a value, found " + found());
			}
		}
		value.end = pos_;
		return value;
	}

	bool literal(Value &value)
	{
		for (std::string_view word : {"true", "false", "null"}) {
			if (text_.substr(pos_).starts_with(word)) {
				pos_ += word.size();
				value.type =
				    word == "null" ? Value::Type::null : Value::Type::boolean;
				value.boolean = word == "true";
				return true;
			}
		}
		return false;
	}

	void parse_object(Value &value, int depth)
	{
		value.type = Value::Type::object;
		std::map<std::string, std::size_t> seen;
		++pos_;
		blank();
		if (peek() == '}') {
			++pos_;
			return;
		}
		for (;;) {
			blank();
			if (peek() != '"')
				fail(pos_,
				     "expected a member's name in double quotes, found " + found());
			Value::Member member;
			member.key_begin = pos_;
			member.key = parse_string();
			auto [first, fresh] = seen.emplace(member.key, member.key_begin);
			if (!fresh)
				fail(member.key_begin,
				     "\"" + member.key +
				         "\" is given twice in one object (first on line " +
				         std::to_string(line_at(text_, first->second)) + ")");
			blank();
			if (peek() != ':')
				fail(pos_,
				     "expected ':' after \"" + member.key + "\", found " + found());
			++pos_;
			blank();
			member.value = parse_value(depth + 1);
			value.members.push_back(std::move(member));
			blank();
			if (peek() == '}') {
				++pos_;
				return;
			}
			if (peek() != ',')
				fail(pos_, "expected ',' or '}' after a member, found " + found());
			++pos_;
		}
	}

	void parse_array(Value &value, int depth)
	{
		value.type = Value::Type::array;
		++pos_;
		blank();
		if (peek() == ']') {
			++pos_;
			return;
		}
		for (;;) {
			blank();
			value.items.push_back(parse_value(depth + 1));
			blank();
			if (peek() == ']') {
				++pos_;
				return;
			}
			if (peek() != ',')
				fail(pos_,
				     "expected ',' or ']' after an element, found " + found());
			++pos_;
		}
	}

	std::string parse_number()
	{
		std::size_t start = pos_;
		auto digits = [&] {
			std::size_t from = pos_;
			while (peek() >= '0' && peek() <= '9')
				++pos_;
			return pos_ > from;
		};
		if (peek() == '-')
			++pos_;
		if (peek() == '0')
			++pos_;
		else if (!digits())
			fail(start, "a number has a digit after its sign");
		if (peek() == '.') {
			++pos_;
			if (!digits())
				fail(start, "a number has a digit after its decimal point");
		}
		if (peek() == 'e' || peek() == 'E') {
			++pos_;
			if (peek() == '+' || peek() == '-')
				++pos_;
			if (!digits())
				fail(start, "a number has a digit in its exponent");
		}
		return std::string(text_.substr(start, pos_ - start));
	}

	int hex_digit(std::size_t at) const
	{
		char c = at < text_.size() ? text_[at] : '\0';
		if (c >= '0' && c <= '9')
			return c - '0';
		if (c >= 'a' && c <= 'f')
			return c - 'a' + 10;
		if (c >= 'A' && c <= 'F')
			return c - 'A' + 10;
		return -1;
	}

	// The code of the \uXXXX at `at`, or -1.
	long hex4(std::size_t at) const
	{
		if (text_.compare(at, 2, "\\u") != 0)
			return -1;
		long code = 0;
		for (std::size_t i = at + 2; i < at + 6; ++i) {
			int digit = hex_digit(i);
			if (digit < 0)
				return -1;
			code = code * 16 + digit;
		}
		return code;
	}

	std::string parse_string()
	{
		std::size_t start = pos_++;
		std::string out;
		for (;;) {
			if (at_end())
				fail(start,
				     "a string that does not end: its closing '\"' is missing");
			auto c = static_cast<unsigned char>(text_[pos_]);
			if (c == '"') {
				++pos_;
				return out;
			}
			if (c == '\\') {
				escape(out);
			} else if (c == '\n') {
				fail(
				    pos_,
				    "a line ends inside a string: write a newline as \\n, or close "
				    "the string with '\"'");
			} else if (c < 0x20) {
				fail(pos_, "the control byte " + hex_byte(c) +
				               " stands in a string as it is: write it as " +
				               hex_byte(c));
			} else {
				std::size_t length = utf8_length(text_.substr(pos_));
				if (length == 0)
					fail(pos_, "the byte " + hex_byte(c) +
					               " is not UTF-8: save the file as UTF-8, and "
					               "write a "
					               "byte that is no character's as " +
					               hex_byte(c));
				out.append(text_.substr(pos_, length));
				pos_ += length;
			}
		}
	}

	void escape(std::string &out)
	{
		std::size_t at = pos_;
		char kind = at + 1 < text_.size() ? text_[at + 1] : '\0';
		pos_ += 2;
		switch (kind) {
		case '"':
		case '\\':
		case '/':
			out += kind;
			return;
		case 'b':
			out += '\b';
			return;
		case 'f':
			out += '\f';
			return;
		case 'n':
			out += '\n';
			return;
		case 'r':
			out += '\r';
			return;
		case 't':
			out += '\t';
			return;
		case 'x': {
			int high = hex_digit(pos_), low = hex_digit(pos_ + 1);
			if (high < 0 || low < 0)
				fail(at, "\\x is followed by two hexadecimal digits, as in \\x0d");
			out += static_cast<char>(high * 16 + low);
			pos_ += 2;
			return;
		}
		case 'u': {
			long code = hex4(at);
			if (code < 0)
				fail(at,
				     "\\u is followed by four hexadecimal digits, as in \\u00e9");
			pos_ = at + 6;
			if (code >= 0xd800 && code < 0xdc00) {
				long low = hex4(pos_);
				if (low < 0xdc00 || low >= 0xe000)
					fail(at,
					     "the surrogate \\u" +
					         std::string(text_.substr(at + 2, 4)) +
					         " is not followed by the \\udc00 to \\udfff that "
					         "completes its character");
				code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
				pos_ += 6;
			} else if (code >= 0xdc00 && code < 0xe000) {
				fail(at, "the surrogate \\u" +
				             std::string(text_.substr(at + 2, 4)) +
				             " stands alone: it is no character");
			}
			append_utf8(out, static_cast<unsigned>(code));
			return;
		}
		default:
			break;
		}
		std::string shown = at + 1 < text_.size() && kind > 0x20 && kind < 0x7f
		                        ? std::string(1, kind)
		                        : hex_byte(static_cast<unsigned char>(kind));
		fail(at, "\\" + shown +
		             " is no escape: a string has \\\" \\\\ \\/ \\b \\f \\n \\r \\t, "
		             "\\uXXXX and \\xHH, and \\\\ for a backslash");
	}

	std::string_view text_;
	const std::string &file_;
	std::size_t pos_ = 0;
};

bool is_identifier(const std::string &name)
{
	if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
		return false;
	return std::all_of(name.begin(), name.end(), [](char ch) {
		return ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
		       (ch >= '0' && ch <= '9');
	});
}

// A whole number written without fraction or exponent, in [0, max].
bool whole_number(const Value &value, long long max, long long &number)
{
	if (value.type != Value::Type::number ||
	    value.text.find_first_not_of("0123456789") != std::string::npos ||
	    value.text.size() > 15)
		return false;
	number = std::strtoll(value.text.c_str(), nullptr, 10);
	return number <= max;
}

std::size_t lines_of_input(std::string_view input)
{
	auto newlines = static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n'));
	return newlines + (!input.empty() && !input.ends_with('\n') ? 1 : 0);
}

class Reader {
public:
	Reader(std::string_view text, const std::string &file) : text_(text), parser_(text, file) {}

	Table read()
	{
		Value doc = parser_.document();
		if (doc.type != Value::Type::object)
			fail(doc, "a table is an object with \"program\" and \"cases\"");
		for (const auto &member : doc.members)
			if (member.key != "program" && member.key != "cases")
				parser_.fail(member.key_begin,
				             "unknown field \"" + member.key +
				                 "\" (a table has \"program\" and \"cases\")");
		Table table;
		const Value *program = doc.find("program");
		if (!program || program->type != Value::Type::string || program->text.empty() ||
		    program->text.find_first_of("/\\") != std::string::npos ||
		    !is_utf8(program->text))
			fail(program ? *program : doc,
			     "\"program\" must be a string naming the program");
		table.program = program->text;
		const Value *cases = doc.find("cases");
		if (!cases || cases->type != Value::Type::array)
			fail(cases ? *cases : doc, "\"cases\" must be a list of cases");
		if (cases->items.empty())
			fail(*cases, "the table has no cases");
		std::map<std::string, int> seen;
		for (const auto &item : cases->items) {
			Case entry = read_case(item);
			auto [first, fresh] = seen.emplace(entry.name, entry.line);
			if (!fresh)
				fail(*item.find("name"), "the name \"" + entry.name +
				                             "\" is taken by the case on line " +
				                             std::to_string(first->second));
			table.cases.push_back(std::move(entry));
		}
		return table;
	}

private:
	[[noreturn]] void fail(const Value &at, const std::string &message) const
	{
		parser_.fail(at.begin, message);
	}

	Case read_case(const Value &value) const
	{
		if (value.type != Value::Type::object)
			fail(value, "a case is an object with \"name\", \"input\" and \"output\"");
		static const std::string_view known[] = {"name",   "why",     "input",  "output",
		                                         "status", "example", "points", "turns"};
		for (const auto &member : value.members)
			if (std::find(std::begin(known), std::end(known), member.key) ==
			    std::end(known))
				parser_.fail(
				    member.key_begin,
				    "unknown field \"" + member.key +
				        "\" (a case has name, why, input, output, status, example, "
				        "points, turns)");
		Case entry;
		entry.line = line_at_value(value);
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
			char *end = nullptr;
			double amount = points->type == Value::Type::number
			                    ? std::strtod(points->text.c_str(), &end)
			                    : -1;
			if (!(amount >= 0 && amount <= 1e6) || (end && *end))
				fail(*points, "\"points\" must be a number from 0 to 1000000");
			entry.points = amount;
		}
		if (const Value *turns = value.find("turns"))
			read_turns(*turns, entry);
		return entry;
	}

	int line_at_value(const Value &value) const { return line_at(text_, value.begin); }

	void read_turns(const Value &turns, Case &entry) const
	{
		std::string rule =
		    "\"turns\" must be a list of output lengths, each at least the one "
		    "before it and at most the output's " +
		    std::to_string(entry.output.size()) + " bytes";
		if (turns.type != Value::Type::array)
			fail(turns, rule);
		std::size_t most = lines_of_input(entry.input) + end_presses_max;
		if (turns.items.size() > most)
			fail(turns, "\"turns\" has " + std::to_string(turns.items.size()) +
			                " turns; the input's lines and the Ctrl-D typed after them "
			                "make at most " +
			                std::to_string(most));
		long long before = 0;
		for (const auto &item : turns.items) {
			long long at = 0;
			if (!whole_number(item, static_cast<long long>(entry.output.size()), at) ||
			    at < before)
				fail(item, rule);
			entry.turns.push_back(static_cast<std::size_t>(at));
			before = at;
		}
		entry.has_turns = true;
	}

	std::string bytes(const Value &value, const std::string &key) const
	{
		const std::string rule = "\"" + key + "\" must be a string or a list of strings";
		if (value.type == Value::Type::string)
			return value.text;
		if (value.type != Value::Type::array)
			fail(value, rule);
		std::string joined;
		for (const auto &item : value.items) {
			if (item.type != Value::Type::string)
				fail(item, rule);
			joined += item.text;
		}
		return joined;
	}

	std::string_view text_;
	Parser parser_;
};

} // namespace

bool is_utf8(std::string_view bytes)
{
	while (!bytes.empty()) {
		std::size_t length = utf8_length(bytes);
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

std::string with_turns(std::string_view text, const std::string &file,
                       const std::vector<const std::vector<std::size_t> *> &turns)
{
	parse_table(text, file);
	Value doc = Parser(text, file).document();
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
		if (const Value *old = entry.find("turns")) {
			edits.push_back({old->begin, old->end, list});
			continue;
		}
		// After the last member, laid out as it is.
		const auto &last = entry.members.back();
		std::size_t line_start = text.rfind('\n', last.key_begin);
		bool own_line = line_start != std::string_view::npos && line_start > entry.begin;
		std::string_view indent =
		    own_line ? text.substr(line_start + 1, last.key_begin - line_start - 1) : "";
		own_line = own_line && indent.find_first_not_of(" \t") == std::string_view::npos;
		std::string member = own_line ? ",\n" + std::string(indent) : std::string(", ");
		edits.push_back({last.value.end, last.value.end, member + "\"turns\": " + list});
	}
	std::string out(text);
	for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit)
		out.replace(edit->begin, edit->end - edit->begin, edit->text);
	parse_table(out, file);
	return out;
}

Table read_table(const std::string &path)
{
	errno = 0;
	std::ifstream in(path, std::ios::binary);
	if (!in)
		throw TableError(path +
		                 ": cannot be read: " + std::strerror(errno ? errno : ENOENT));
	std::ostringstream text;
	text << in.rdbuf();
	if (in.bad())
		throw TableError(path + ": cannot be read: " + std::strerror(errno));
	return parse_table(text.str(), path);
}

} // namespace dialogue
