#include "dialogue.h"

#include "process.h"
#include "programs.h"

std::string dialogue_case_name(const ::testing::TestParamInfo<DialogueCase> &info)
{
	return info.param.name;
}

namespace {

// The bytes this platform's text output gives for `text`.
std::string platform_text(std::string_view text)
{
#ifdef _WIN32
	std::string bytes;
	bytes.reserve(text.size());
	for (char c : text) {
		if (c == '\n')
			bytes += '\r';
		bytes += c;
	}
	return bytes;
#else
	return std::string(text);
#endif
}

} // namespace

void check_exact_dialogue(std::string_view program, const DialogueCase &c)
{
	ProcessResult result = run_process(program_path(program), c.input);
	EXPECT_EQ(result.out, c.output);
	EXPECT_EQ(result.status, c.status);
#ifndef _WIN32
	// Not on Windows: the tests run there under Wine, which may add its
	// own lines to standard error.
	EXPECT_EQ(result.err, "");
#endif
}

void check_dialogue(std::string_view program, const DialogueCase &c)
{
	std::string output = platform_text(c.output);
	check_exact_dialogue(program, {c.name, c.input, output, c.status});
}
