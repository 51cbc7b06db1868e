// What every program's compile starts from, precompiled once by the site's
// build: the console, the trace's steps and the checks of faults.  A main.cpp that includes
// <console> again gets nothing more.
#pragma once

#include <console>

#include "faults.h"
#include "trace.h"
