// Every file a comment of the playground's code names by a path of the
// source tree is there: a comment that points a reader to a file that has
// moved or gone misleads as much as wrong code.  Paths are looked for from
// web/ and from the project's root; a path under one of the site's own
// folders (toolchain/ and the like) names what the build makes, and one with
// a word in capitals (programs/NAME/main.cpp) stands for many: neither is
// looked for.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const web = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const root = join(web, '..');
// The folders of the source tree a path may start with.
const SOURCE = /^(?:web|tools|programs|console|tests|docs|engine|compiler|page|check|site-build|bench)\//;
const PATH = /(?<![\w./-])(?:[\w.-]+\/)+[\w.-]+\.(?:m?js|cpp|h|json|md|cmake|sh|css|html|txt)\b/g;

function files(dir) {
	return readdirSync(dir).flatMap((name) => {
		if (name === 'node_modules') return [];
		const path = join(dir, name);
		return statSync(path).isDirectory() ? files(path) : [path];
	});
}

// The comments of a file: // and /* */ in JavaScript and C++, # in CMake and
// shell.
function comments(path, text) {
	if (/\.(cmake|sh)$|CMakeLists\.txt$/.test(path)) return [...text.matchAll(/#(.*)$/gm)].map((m) => m[1]);
	return [...text.matchAll(/\/\/(.*)$|\/\*([\s\S]*?)\*\//gm)].map((m) => m[1] ?? m[2]);
}

test('each file a comment names by its path is there', () => {
	const missing = [];
	for (const path of files(web).filter((f) => /\.(m?js|cpp|h|cmake|sh)$|CMakeLists\.txt$/.test(f))) {
		for (const comment of comments(path, readFileSync(path, 'utf8')))
			for (const [named] of comment.matchAll(PATH)) {
				// programs/NAME/main.cpp stands for any program's.
				if (!SOURCE.test(named) || /(^|\/)[A-Z]+(\/|\.)/.test(named)) continue;
				const found = [web, root, dirname(path)].some((from) => existsSync(join(from, named)));
				if (!found) missing.push(`${relative(root, path)}: ${named}`);
			}
	}
	assert.deepEqual(missing, []);
});
