// The licence notices of the packages a bundle holds, from esbuild's account
// of what went into it (its metafile): each package once, with its licence
// file from node_modules.
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve, sep } from 'node:path';

// The folder of the package that holds `file`: node_modules/NAME or
// node_modules/@SCOPE/NAME.
function packageFolder(file) {
	const parts = file.split(sep);
	const at = parts.lastIndexOf('node_modules');
	if (at < 0) return null;
	const length = parts[at + 1].startsWith('@') ? 2 : 1;
	return parts.slice(0, at + 1 + length).join(sep);
}

export function editorNotices(metafile, workingDir = process.cwd()) {
	const folders = [...new Set(Object.keys(metafile.inputs).map((input) => packageFolder(resolve(workingDir, input))))]
		.filter(Boolean)
		.sort();
	if (folders.length === 0) throw new Error('the bundle holds no package');
	return folders
		.map((dir) => {
			const meta = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
			const licence = ['LICENSE', 'LICENSE.md', 'LICENSE.txt'].map((f) => join(dir, f)).find(existsSync);
			if (!licence) throw new Error(`${meta.name}: no licence file`);
			const name = `${meta.name} ${meta.version} (${meta.license})`;
			return `${'='.repeat(78)}\n${name}\n${'='.repeat(78)}\n\n${readFileSync(licence, 'utf8')}\n`;
		})
		.join('\n');
}
