// Inlined into the page's head by the site's build (site-build/site.mjs): the program
// named by the fragment starts loading, and its source is fetched, before
// the page's own code has run. Its messages are kept until run.js takes
// them (takeEarlyRun). PROGRAM_NAMES is the list of programs.
if (PROGRAM_NAMES.includes(location.hash.slice(1))) {
	const program = location.hash.slice(1);
	const engine = (file) => new URL(`engine/${file}`, document.baseURI);
	const worker = new Worker(engine('worker.js'), { type: 'module', name: program });
	const meta = fetch(engine(`${program}.json`));
	meta.catch(() => {});
	const early = (window.earlyRun = { program, worker, meta, messages: [] });
	worker.onmessage = (e) => {
		// When the program's first output reaches the page, for the
		// benchmark (bench/measure.mjs).
		if (e.data.type === 'output' && !performance.getEntriesByName('program-output').length) performance.mark('program-output');
		early.messages.push(e.data);
	};
	worker.onerror = (e) => {
		e.preventDefault();
		early.messages.push({ type: 'error', message: e.message || 'the engine could not start' });
	};
}
