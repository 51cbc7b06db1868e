// Every file a comment of the playground's code or one of its READMEs names
// by a path of the source tree is there, and every file a README names
// alone in backticks is somewhere in it: a comment that points a reader to a file that has
// moved or gone misleads as much as wrong code.  Paths are looked for from
// web/ and from the project's root; a path under one of the site's own
// folders (toolchain/ and the like) names what the build makes, and one with
// a word in capitals (programs/NAME/main.cpp) stands for many: neither is
// looked for.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { basename, dirname, join, relative } from 'node:path';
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
// shell; all of a README.
function comments(path, text) {
	if (path.endsWith('.md')) return [text];
	if (/\.(cmake|sh)$|CMakeLists\.txt$/.test(path)) return [...text.matchAll(/#(.*)$/gm)].map((m) => m[1]);
	return [...text.matchAll(/\/\/(.*)$|\/\*([\s\S]*?)\*\//gm)].map((m) => m[1] ?? m[2]);
}

// The names of the files of the source tree, wherever they are.
const names = new Set(['web', 'programs', 'tools', 'console', 'tests'].flatMap((dir) => files(join(root, dir))).map((f) => basename(f)));

test('each file a comment names by its path is there', () => {
	const missing = [];
	for (const path of files(web).filter((f) => /\.(m?js|cpp|h|cmake|sh|md)$|CMakeLists\.txt$/.test(f))) {
		for (const comment of comments(path, readFileSync(path, 'utf8')))
			for (const [named] of comment.matchAll(PATH)) {
				// programs/NAME/main.cpp stands for any program's.
				if (!SOURCE.test(named) || /(^|\/)[A-Z]+(\/|\.)/.test(named)) continue;
				const found = [web, root, dirname(path)].some((from) => existsSync(join(from, named)));
				if (!found) missing.push(`${relative(root, path)}: ${named}`);
			}
		if (path.endsWith('.md'))
			for (const [, named] of readFileSync(path, 'utf8').matchAll(/`([\w.-]+\.(?:m?js|cpp|h|cmake|sh|css|html))`/g))
				if (!names.has(named)) missing.push(`${relative(root, path)}: ${named}`);
	}
	assert.deepEqual(missing, []);
});
