#include "dialogue.h"

#include "process.h"

std::string dialogue_case_name(const ::testing::TestParamInfo<DialogueCase> &info)
{
	return info.param.name;
}

void check_dialogue(std::string_view program, const DialogueCase &c)
{
	ProcessResult result = run_process(program_path(program), c.input);
	EXPECT_EQ(result.out, c.output);
	EXPECT_EQ(result.status, c.status);
	EXPECT_EQ(result.err, "");
}
