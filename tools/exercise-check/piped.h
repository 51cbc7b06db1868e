// A case run as a process with pipes: its input written to standard input,
// which then ends; standard output and standard error read apart.
#pragma once

#include "outcome.h"
#include "supervise.h"

#include <string>

namespace check {

Outcome run_piped(Supervisor &supervisor, const std::string &input, const Limits &limits);

} // namespace check
