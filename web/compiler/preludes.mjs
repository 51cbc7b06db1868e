// Which precompiled prelude a main.cpp is compiled with.  The site's build
// makes two (site-build/runtime.mjs): prelude.pch, the console alone, for
// the programs over it, and library.pch, the standard library's headers a
// first course includes as well.  Each comes with the names of the headers
// it holds (preludes.json), so that a compile picks the smallest one that
// holds every header main.cpp includes at its top.
//
// Why it matters: clang's syntax tree of main.cpp, which the tracer reads,
// leaves out what the prelude declared, but holds every declaration of a
// header parsed anew: <iostream> alone is 93 MB of it, and well over a
// minute to write.  A header that no prelude holds is parsed with the
// library's prelude, and costs that time again.

// The preludes, smallest first, by the header each is made of, with the
// options of the compiles over them (clang.mjs).
export const preludes = [
	{ pch: 'prelude.pch', header: 'prelude.h', options: [] },
	{ pch: 'library.pch', header: 'library.h', options: exceptionOptions },
];

import { exceptionOptions } from './clang.mjs';

export const preludesFile = 'preludes.json';

// The names (as <name> spells them) of the headers main.cpp includes.
export function includedNames(text) {
	const code = text.replace(/\/\*[\s\S]*?\*\/|\/\/[^\n]*/g, '');
	return [...code.matchAll(/^[ \t]*#[ \t]*include[ \t]*[<"]([^>"]+)[>"]/gm)].map((match) => match[1]);
}

// `list`: the preludes in preludes.json, smallest first.  The prelude to
// compile `text` with: the first that holds every header it includes, or
// else the largest.
export function choosePrelude(list, text) {
	const names = includedNames(text);
	return list.find(({ headers }) => names.every((name) => headers.includes(name))) ?? list[list.length - 1];
}

// The names under which the files of a dependency list (clang's -MD) are
// included: the path under one of the directories clang searches, less
// libc++'s own inner headers (__algorithm/sort.h), which no program names.
export function headerNames(dependencies, roots) {
	const names = new Set();
	for (const path of dependencies.replace(/\\\n/g, ' ').split(/\s+/)) {
		const root = roots.find((r) => path.startsWith(r));
		const name = root ? path.slice(root.length) : '';
		if (name !== '' && !name.split('/').some((part) => part.startsWith('__'))) names.add(name);
	}
	return [...names].sort();
}
