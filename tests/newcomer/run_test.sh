#!/bin/sh
# ./run on a machine that lacks tools: one line that names every missing
# tool, one line per system that installs them all, and status 2.  A copy of the script runs in a scratch folder
# with PATH holding only stand-ins, so nothing is built.
#	run_test.sh path/to/run
set -u
script=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$script" "$scratch/run"
# The programs ./run knows are the folders beside it that hold a main.cpp.
programs=
for main in "${script%/*}"/programs/*/main.cpp; do
	name=${main%/main.cpp}
	name=${name##*/}
	mkdir -p "$scratch/programs/$name"
	: >"$scratch/programs/$name/main.cpp"
	programs="$programs${programs:+ }$name"
done
passes=0
failures=0

# expect name path-dir status stderr [arguments]
expect() {
	name=$1 dir=$2 status=$3 message=$4
	shift 4
	err=$(cd "$scratch" && PATH="$scratch/$dir" CXX= /bin/sh ./run "$@" 2>&1 >/dev/null)
	got=$?
	if [ "$got" -ne "$status" ] || [ "$err" != "$message" ]; then
		printf 'not ok: %s\n  status %s, expected %s\n  stderr: %s\n  expected: %s\n' \
			"$name" "$got" "$status" "$err" "$message"
		failures=$((failures + 1))
	else
		echo "ok: $name"
		passes=$((passes + 1))
	fi
}

# stand_in dir name [script body]: an executable `name` in dir.  Each folder
# also has an `id` that says who runs ./run: root gets install lines without
# sudo.
stand_in() {
	mkdir -p "$scratch/$1"
	printf '#!/bin/sh\n%s\n' "${3:-exit 0}" >"$scratch/$1/$2"
	chmod +x "$scratch/$1/$2"
}
for dir in empty old-cmake no-compiler old-compiler no-build-tool web-no-node; do
	stand_in $dir id 'echo 1000'
done
stand_in root id 'echo 0'
stand_in old-cmake sed 'exec /bin/sed "$@"'
stand_in old-cmake cmake 'echo "cmake version 3.18.4"'
stand_in old-cmake c++
stand_in old-cmake ninja
stand_in no-compiler sed 'exec /bin/sed "$@"'
stand_in no-compiler cmake 'echo "cmake version 3.25.1"'
stand_in no-compiler ninja
# A compiler that is there but older than C++20 rejects the probe.
stand_in old-compiler sed 'exec /bin/sed "$@"'
stand_in old-compiler cmake 'echo "cmake version 3.25.1"'
stand_in old-compiler c++ 'exit 1'
stand_in old-compiler ninja
stand_in no-build-tool sed 'exec /bin/sed "$@"'
stand_in no-build-tool cmake 'echo "cmake version 4.0.2"'
stand_in no-build-tool c++
stand_in web-no-node cmake
stand_in web-no-node ninja

expect unknown_program empty 2 \
	"usage: ./run program   (one of: $programs), or ./run web" \
	nosuch
expect nothing_there empty 2 \
	"./run: cmake not found; no C++20 compiler found (tried c++ g++ clang++); neither ninja nor make found; install with:
  sudo apt-get install cmake g++ ninja-build   (Debian, Ubuntu)
  sudo dnf install cmake gcc-c++ ninja-build   (Fedora)
  brew install cmake ninja; xcode-select --install   (macOS)" \
	quadcalc
expect nothing_there_as_root root 2 \
	"./run: cmake not found; no C++20 compiler found (tried c++ g++ clang++); neither ninja nor make found; install with:
  apt-get install cmake g++ ninja-build   (Debian, Ubuntu)
  dnf install cmake gcc-c++ ninja-build   (Fedora)
  brew install cmake ninja; xcode-select --install   (macOS)" \
	quadcalc
expect cmake_too_old old-cmake 2 \
	"./run: cmake 3.25 or later is needed, found 3.18.4; install with:
  sudo apt-get install cmake   (Debian, Ubuntu)
  sudo dnf install cmake   (Fedora)
  brew upgrade cmake   (macOS)" \
	quadcalc
expect no_compiler no-compiler 2 \
	"./run: no C++20 compiler found (tried c++ g++ clang++); install with:
  sudo apt-get install g++   (Debian, Ubuntu)
  sudo dnf install gcc-c++   (Fedora)
  xcode-select --install   (macOS)" \
	quadcalc
expect compiler_without_cxx20 old-compiler 2 \
	"./run: no C++20 compiler found (c++); install with:
  sudo apt-get install g++   (Debian, Ubuntu)
  sudo dnf install gcc-c++   (Fedora)
  xcode-select --install   (macOS)" \
	quadcalc
expect no_build_tool no-build-tool 2 \
	"./run: neither ninja nor make found; install with:
  sudo apt-get install ninja-build   (Debian, Ubuntu)
  sudo dnf install ninja-build   (Fedora)
  brew install ninja   (macOS)" \
	quadcalc
expect web_without_node_and_npm web-no-node 2 \
	"./run: node not found; npm not found; install with:
  sudo apt-get install nodejs npm   (Debian, Ubuntu)
  sudo dnf install nodejs npm   (Fedora)
  brew install node   (macOS)" \
	web

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
