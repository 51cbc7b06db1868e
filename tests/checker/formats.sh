#!/bin/sh
# The checker's reports for CI systems and graders: its TAP is read by prove
# without a parse error, passing or failing, and its JUnit XML is
# well-formed and its JSON sound, whatever a hostile program writes and
# whatever its command is named.
#	formats.sh checker fixture-dir prove xmllint python3 [checker-option...]
set -u
checker=$1
fixtures=$2
prove=$3
xmllint=$4
python=$5
shift 5
# Readable by nobody, as whom the cases run when the checker runs as root.
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
status=0
fail() {
	echo "formats.sh: $*" >&2
	status=1
}
for tool in "$prove" "$xmllint" "$python"; do
	case $tool in
	*NOTFOUND* | "")
		echo "formats.sh: prove (perl), xmllint (libxml2-utils) and python3 are needed" >&2
		exit 1
		;;
	esac
done
# prove reads a file of TAP: no parse error, and the count it gives.
prove_says() {
	"$prove" --exec cat "$1" >"$work/prove.out" 2>&1
	if grep -qi 'parse errors' "$work/prove.out" || ! grep -q "$2" "$work/prove.out"; then
		cat "$work/prove.out"
		fail "prove does not read $1 as expected ($2)"
	fi
}

"$checker" passmark "$@" --tap >"$work/pass.tap"
[ $? -eq 0 ] || fail "passmark --tap did not pass"
prove_says "$work/pass.tap" 'Result: PASS'

"$checker" quadcalc "$@" --tap --case square --case square_area_tie_rounds_up -- \
	"$fixtures/two_digit_exponent" >"$work/fail.tap"
[ $? -eq 1 ] || fail "a failing --tap run did not exit with 1"
prove_says "$work/fail.tap" 'Failed 1/2 subtests'

# A command whose name has a newline and a #, which exec refuses.
odd="$work/odd
# name"
printf '\001\002 not a program\n' >"$odd"
chmod +x "$odd"
"$checker" quadcalc "$@" --tap --case square --case rectangle -- "$odd" >"$work/odd.tap"
[ $? -eq 1 ] || fail "a command that cannot start did not exit with 1"
grep -q '^not ok 1 - square: could not start .*/odd\\n\\# name: Exec format error$' "$work/odd.tap" ||
	{ cat "$work/odd.tap"; fail "the TAP line does not escape the command's name"; }
prove_says "$work/odd.tap" 'Failed 2/2 subtests'

# Control bytes, markup and bytes that are no UTF-8, on both outputs, and
# a flood of standard error.
hostile='printf "\001\033[1m<&>\377\n"; printf "\001\033[1m<&]]>\377\n" >&2; exit 3'
"$checker" quadcalc "$@" --tap --junit "$work/hostile.xml" --json "$work/hostile.json" \
	--case square --case empty_input -- sh -c "$hostile" >"$work/hostile.tap"
[ $? -eq 1 ] || fail "a failing hostile run did not exit with 1"
prove_says "$work/hostile.tap" 'Failed 2/2 subtests'
"$checker" quadcalc "$@" --tap --junit "$work/flood.xml" --json "$work/flood.json" \
	--case square -- "$fixtures/stderr_flood" >"$work/flood.tap"
prove_says "$work/flood.tap" 'Failed 1/1 subtests'
for report in "$work/flood.tap" "$work/flood.xml" "$work/flood.json"; do
	[ "$(wc -c <"$report")" -lt 65536 ] || fail "$report is $(wc -c <"$report") bytes"
done

"$checker" passmark "$@" --junit "$work/pass.xml" >/dev/null
"$xmllint" --noout "$work/pass.xml" || fail "the JUnit XML of a passing table is not well-formed"
for xml in "$work/hostile.xml" "$work/flood.xml"; do
	"$xmllint" --noout "$xml" || fail "$xml is not well-formed"
done
count() { "$xmllint" --xpath "$1" "$work/hostile.xml"; }
[ "$(count 'count(//testcase/failure)')" = 2 ] || fail "the JUnit XML does not hold two failures"
[ "$(count 'string(//testcase/failure/@type)')" = wrong_output ] ||
	fail "the JUnit failure has no type of its verdict"
count 'string(//testsuite/@timestamp)' | grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}$' ||
	fail "the JUnit suite has no timestamp"
[ -n "$(count 'string(//testsuite/@time)')" ] || fail "the JUnit suite has no time"
"$checker" passmark --junit "$work/no-such-dir/x.xml" >/dev/null 2>&1
[ $? -eq 2 ] || fail "a JUnit file that cannot be written is not exit status 2"

"$python" - "$work/hostile.json" "$work/flood.json" <<'EOF' || fail "the JSON results are not as graders read them"
import json, sys
for path in sys.argv[1:]:
    with open(path, encoding="utf-8") as file:
        results = json.load(file)
    assert results["score"] == 0 and results["max_score"] > 0, results
    for test in results["tests"]:
        assert set(test) == {"name", "score", "max_score", "status", "output", "visibility"}, test
        assert test["status"] == "failed" and test["score"] == 0, test
EOF
exit $status
