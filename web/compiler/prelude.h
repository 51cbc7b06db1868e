// What every program's compile starts from, precompiled once by the site's
// build: the console and the trace's steps.  A main.cpp that includes
// <console> again gets nothing more.
#pragma once

#include <console>

#include "trace.h"
