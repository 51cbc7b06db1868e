// What the compile of a program over the standard library starts from,
// precompiled once by the site's build (library.pch): the headers a first
// course includes, the console, and the trace's steps.  A main.cpp that
// includes them again gets nothing more, and clang's syntax tree of it holds
// its own declarations only, which is what the tracer reads.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "prelude.h"
