#!/bin/sh
# The checker's reports for CI systems: its TAP is read by prove without a
# parse error, passing or failing, and its JUnit XML is well-formed, control
# bytes on standard error and all.
#	formats.sh checker wrong-quadcalc prove xmllint [checker-option...]
set -u
checker=$1
wrong=$2
prove=$3
xmllint=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
	echo "formats.sh: $*" >&2
	status=1
}
for tool in "$prove" "$xmllint"; do
	case $tool in
	*NOTFOUND* | "") echo "formats.sh: prove (perl) and xmllint (libxml2-utils) are needed" >&2; exit 1 ;;
	esac
done

"$checker" passmark "$@" --tap >"$work/pass.tap"
[ $? -eq 0 ] || fail "passmark --tap did not pass"
"$prove" --exec cat "$work/pass.tap" >"$work/prove.out" 2>&1 || {
	cat "$work/prove.out"
	fail "prove does not accept the TAP of a passing table"
}

"$checker" quadcalc "$@" --tap --case square --case square_area_tie_rounds_up -- "$wrong" >"$work/fail.tap"
[ $? -eq 1 ] || fail "a failing --tap run did not exit with 1"
"$prove" --exec cat "$work/fail.tap" >"$work/prove.out" 2>&1
[ $? -eq 1 ] || fail "prove does not see the failure"
grep -q 'Failed 1/2 subtests' "$work/prove.out" || {
	cat "$work/prove.out"
	fail "prove does not count one failure of two"
}
if grep -qi 'parse errors' "$work/prove.out"; then
	cat "$work/prove.out"
	fail "prove cannot parse the TAP of a failing table"
fi

"$checker" passmark "$@" --junit "$work/pass.xml" >/dev/null
"$xmllint" --noout "$work/pass.xml" || fail "the JUnit XML of a passing table is not well-formed"
"$checker" quadcalc "$@" --junit "$work/fail.xml" --case square --case empty_input -- sh -c \
	'printf "\001\033[1m<&>\377\n" >&2; exit 3' >/dev/null
[ $? -eq 1 ] || fail "a failing --junit run did not exit with 1"
"$xmllint" --noout "$work/fail.xml" || fail "the JUnit XML of a failing table is not well-formed"
[ "$("$xmllint" --xpath 'count(//testcase/failure)' "$work/fail.xml")" = 2 ] ||
	fail "the JUnit XML does not hold two failures"
"$checker" passmark --junit "$work/no-such-dir/x.xml" >/dev/null 2>&1
[ $? -eq 2 ] || fail "a JUnit file that cannot be written is not exit status 2"
exit $status
