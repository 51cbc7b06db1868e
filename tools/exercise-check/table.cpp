#include "table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace dialogue {

namespace {

using nlohmann::json;
using Path = std::vector<std::string>;

// Finds where the value at `path` begins in text that is known to be valid
// JSON; the parser keeps no positions of what it has read.
class Locator {
public:
	explicit Locator(std::string_view text) : text_(text) {}

	std::size_t find(const Path &path)
	{
		pos_ = 0;
		blank();
		for (const auto &step : path) {
			if (!enter(step))
				break;
		}
		return pos_;
	}

	// Where each element of the list at `path` begins.
	std::vector<std::size_t> elements(const Path &path)
	{
		std::vector<std::size_t> starts;
		if (find(path) >= text_.size() || text_[pos_] != '[')
			return starts;
		++pos_;
		blank();
		while (pos_ < text_.size() && text_[pos_] != ']') {
			starts.push_back(pos_);
			skip();
			blank();
			if (pos_ < text_.size() && text_[pos_] == ',') {
				++pos_;
				blank();
			}
		}
		return starts;
	}

private:
	void blank()
	{
		while (pos_ < text_.size() &&
		       std::string_view(" \t\r\n").find(text_[pos_]) != std::string_view::npos)
			++pos_;
	}

	void skip_string()
	{
		++pos_;
		while (pos_ < text_.size() && text_[pos_] != '"')
			pos_ += text_[pos_] == '\\' ? 2 : 1;
		++pos_;
	}

	std::string string()
	{
		std::size_t start = pos_;
		skip_string();
		return json::parse(text_.substr(start, pos_ - start)).get<std::string>();
	}

	void skip()
	{
		char c = text_[pos_];
		if (c == '"') {
			skip_string();
		} else if (c == '{' || c == '[') {
			char close = c == '{' ? '}' : ']';
			++pos_;
			blank();
			while (text_[pos_] != close) {
				if (c == '{') {
					skip_string();
					blank();
					++pos_; // ':'
					blank();
				}
				skip();
				blank();
				if (text_[pos_] == ',') {
					++pos_;
					blank();
				}
			}
			++pos_;
		} else {
			while (pos_ < text_.size() &&
			       std::string_view(",]} \t\r\n").find(text_[pos_]) ==
			           std::string_view::npos)
				++pos_;
		}
	}

	// Moves to the member or element `step` of the value here.
	bool enter(const std::string &step)
	{
		char c = text_[pos_];
		if (c != '{' && c != '[')
			return false;
		++pos_;
		blank();
		for (std::size_t index = 0; text_[pos_] != '}' && text_[pos_] != ']'; ++index) {
			std::string key = std::to_string(index);
			if (c == '{') {
				key = string();
				blank();
				++pos_;
				blank();
			}
			if (key == step)
				return true;
			skip();
			blank();
			if (text_[pos_] == ',') {
				++pos_;
				blank();
			}
		}
		return false;
	}

	std::string_view text_;
	std::size_t pos_ = 0;
};

int line_at(std::string_view text, std::size_t pos)
{
	pos = std::min(pos, text.size());
	return 1 + static_cast<int>(
	               std::count(text.begin(), text.begin() + static_cast<long>(pos), '\n'));
}

class Reader {
public:
	Reader(std::string_view text, const std::string &file) : text_(text), file_(file) {}

	[[noreturn]] void fail(const Path &path, const std::string &message) const
	{
		int line = line_at(text_, Locator(text_).find(path));
		throw TableError(file_ + ":" + std::to_string(line) + ": " + message);
	}

	Table read()
	{
		json doc;
		try {
			doc = json::parse(text_.begin(), text_.end());
		} catch (const json::parse_error &e) {
			// The library's message names its own idea of the position;
			// only what follows it is kept.
			std::string what = e.what();
			std::size_t colon = what.find(": ", what.find("column"));
			std::string reason;
			// The message quotes what was read, which may be any bytes.
			for (char ch : colon == std::string::npos ? what : what.substr(colon + 2)) {
				auto c = static_cast<unsigned char>(ch);
				char hex[8];
				static_cast<void>(std::snprintf(hex, sizeof hex, "\\x%02x", c));
				reason +=
				    c < 0x20 || c >= 0x7f ? std::string(hex) : std::string(1, ch);
			}
			std::size_t at = e.byte == 0 ? 0 : e.byte - 1;
			throw TableError(file_ + ":" + std::to_string(line_at(text_, at)) + ": " +
			                 reason);
		}
		if (!doc.is_object())
			fail({}, "a table is an object with \"program\" and \"cases\"");
		for (auto &[key, value] : doc.items())
			if (key != "program" && key != "cases")
				fail({key}, "unknown field \"" + key +
				                "\" (a table has \"program\" and \"cases\")");
		Table table;
		if (!doc.contains("program") || !doc["program"].is_string())
			fail(doc.contains("program") ? Path{"program"} : Path{},
			     "\"program\" must be a string naming the program");
		table.program = doc["program"].get<std::string>();
		if (!doc.contains("cases") || !doc["cases"].is_array())
			fail(doc.contains("cases") ? Path{"cases"} : Path{},
			     "\"cases\" must be a list of cases");
		const json &cases = doc["cases"];
		if (cases.empty())
			fail({"cases"}, "the table has no cases");
		std::map<std::string, std::size_t> seen;
		std::vector<std::size_t> starts = Locator(text_).elements({"cases"});
		for (std::size_t i = 0; i < cases.size(); ++i) {
			Case c = read_case(cases[i], {"cases", std::to_string(i)});
			c.line = line_at(text_, i < starts.size() ? starts[i] : 0);
			auto [first, fresh] = seen.emplace(c.name, i);
			if (!fresh)
				fail({"cases", std::to_string(i), "name"},
				     "the name \"" + c.name + "\" is taken by the case on line " +
				         std::to_string(table.cases[first->second].line));
			table.cases.push_back(std::move(c));
		}
		return table;
	}

private:
	Case read_case(const json &value, const Path &path) const
	{
		if (!value.is_object())
			fail(path, "a case is an object with \"name\", \"input\" and \"output\"");
		auto at = [&](const std::string &key) {
			Path p = path;
			p.push_back(key);
			return p;
		};
		for (auto &[key, member] : value.items()) {
			static const std::string_view known[] = {
			    "name", "why", "input", "output", "status", "example", "turns"};
			if (std::find(std::begin(known), std::end(known), key) == std::end(known))
				fail(at(key), "unknown field \"" + key +
				                  "\" (a case has name, why, input, output, "
				                  "status, example, turns)");
		}
		Case c;
		for (const char *key : {"name", "input", "output"})
			if (!value.contains(key))
				fail(path, std::string("the case has no \"") + key + "\"");
		if (!value["name"].is_string())
			fail(at("name"), "\"name\" must be a string");
		c.name = value["name"].get<std::string>();
		if (!is_identifier(c.name))
			fail(at("name"),
			     "the name \"" + c.name +
			         "\" is not made of letters, digits and _ with no digit first");
		if (value.contains("why")) {
			if (!value["why"].is_string())
				fail(at("why"), "\"why\" must be a string");
			c.why = value["why"].get<std::string>();
		}
		c.input = bytes(value["input"], at("input"));
		c.output = bytes(value["output"], at("output"));
		if (value.contains("status")) {
			const json &status = value["status"];
			if (!status.is_number_integer() || status.get<long long>() < 0 ||
			    status.get<long long>() > 255)
				fail(at("status"),
				     "\"status\" must be a whole number from 0 to 255");
			c.status = status.get<int>();
		}
		if (value.contains("example")) {
			if (!value["example"].is_boolean())
				fail(at("example"), "\"example\" must be true or false");
			c.example = value["example"].get<bool>();
		}
		if (value.contains("turns"))
			c.turns = turns(value["turns"], at("turns"), c.output.size());
		return c;
	}

	// Output lengths, in order, none past the end of the output.
	std::vector<std::size_t> turns(const json &value, const Path &path,
	                               std::size_t output_size) const
	{
		const std::string rule = "\"turns\" must be a list of output lengths, each "
		                         "at least the one before it and at most the output's " +
		                         std::to_string(output_size) + " bytes";
		if (!value.is_array())
			fail(path, rule);
		std::vector<std::size_t> lengths;
		for (std::size_t i = 0; i < value.size(); ++i) {
			const json &length = value[i];
			if (!length.is_number_unsigned() ||
			    length.get<std::size_t>() > output_size ||
			    (!lengths.empty() && length.get<std::size_t>() < lengths.back())) {
				Path element = path;
				element.push_back(std::to_string(i));
				fail(element, rule);
			}
			lengths.push_back(length.get<std::size_t>());
		}
		return lengths;
	}

	static bool is_identifier(const std::string &name)
	{
		if (name.empty() || (name[0] >= '0' && name[0] <= '9'))
			return false;
		return std::all_of(name.begin(), name.end(), [](char ch) {
			return ch == '_' || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
			       (ch >= '0' && ch <= '9');
		});
	}

	std::string bytes(const json &value, const Path &path) const
	{
		const std::string field = "\"" + path.back() + "\"";
		if (value.is_string())
			return decode(value.get<std::string>(), path, field);
		if (!value.is_array())
			fail(path, field + " must be a string or a list of strings");
		std::string joined;
		for (std::size_t i = 0; i < value.size(); ++i) {
			Path element = path;
			element.push_back(std::to_string(i));
			if (!value[i].is_string())
				fail(element, field + " must be a string or a list of strings");
			joined += decode(value[i].get<std::string>(), element, field);
		}
		return joined;
	}

	// UTF-8, as the parser has checked it, to one byte per character.
	std::string decode(const std::string &text, const Path &path,
	                   const std::string &field) const
	{
		std::string out;
		out.reserve(text.size());
		for (std::size_t i = 0; i < text.size();) {
			auto lead = static_cast<unsigned char>(text[i]);
			int length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
			unsigned code = length == 1 ? lead : lead & (0x7fu >> length);
			for (int k = 1; k < length; ++k)
				code = code << 6 | (static_cast<unsigned char>(
				                        text[i + static_cast<std::size_t>(k)]) &
				                    0x3fu);
			if (code > 0xff) {
				char hex[16];
				static_cast<void>(std::snprintf(hex, sizeof hex, "U+%04X", code));
				fail(path, field + " holds the character " + hex +
				               ", which is not one byte: write bytes 128 to 255 as "
				               "\\u0080 to \\u00ff");
			}
			out += static_cast<char>(code);
			i += static_cast<std::size_t>(length);
		}
		return out;
	}

	std::string_view text_;
	const std::string &file_;
};

} // namespace

Table parse_table(std::string_view text, const std::string &file)
{
	return Reader(text, file).read();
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
