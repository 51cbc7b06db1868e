// The message that starts a run in a worker (README.md, "Messages, page →
// worker"): the one place that makes it, for the page, Check, the tests and
// the benchmark.
//
// program: its name; base: the URL (or, under Node, the path) of the folder
// that holds program.wasm; input: a Uint8Array given whole (redirected), or
// null for lines from the terminal; build: an edited program's
// {wasm, mode}, run in place of program.wasm (its bytes are copied, so that
// the build can run again); check: true for a run of Check's, which sends
// no trace and sends its standard error as it comes.
export function startMessage({ program, base, input = null, build = null, check = false }) {
	const message = { type: 'start', program, base: String(base), input };
	if (build) Object.assign(message, { wasm: build.wasm.slice(), mode: build.mode });
	if (check) message.check = true;
	return message;
}
