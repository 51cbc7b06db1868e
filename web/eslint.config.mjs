// ESLint's recommended rules over all of the playground's JavaScript, each
// folder with the globals of where its code runs (README.md).
import js from '@eslint/js';
import globals from 'globals';

export default [
	{ ignores: ['node_modules/'] },
	js.configs.recommended,
	{ languageOptions: { ecmaVersion: 2022, sourceType: 'module' } },
	// A program's worker, the compile worker and Check run in workers and,
	// for the tests, under Node; the page in the browser.
	{ files: ['engine/**', 'compiler/**', 'check/**'], languageOptions: { globals: { ...globals.worker, ...globals.node } } },
	{ files: ['page/**'], languageOptions: { globals: { ...globals.browser, ...globals.serviceworker } } },
	{ files: ['page/early-start.js'], languageOptions: { globals: { PROGRAM_NAMES: 'readonly' } } },
	{
		files: ['page/service-worker.js'],
		languageOptions: {
			globals: { CACHE_NAME: 'readonly', SITE_FILES: 'readonly', TOOLCHAIN_CACHE_NAME: 'readonly', TOOLCHAIN_PATH: 'readonly' },
		},
	},
	// The site's build, the tests, the benchmark and the server run under
	// Node; the tests and the benchmark hand functions to the page too.
	{
		files: ['site-build/**', 'tests/**', 'bench/**', 'serve.mjs', 'eslint.config.mjs'],
		languageOptions: { globals: { ...globals.node, ...globals.browser } },
	},
];
