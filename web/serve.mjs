// A static file server on 127.0.0.1 for the built site: for ./run web, the
// browser tests and the benchmark. As a command: node serve.mjs DIR [PORT];
// SIGINT or SIGTERM stops it.
import { createServer } from 'node:http';
import { createReadStream, existsSync, statSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
	'.html': 'text/html; charset=utf-8',
	'.js': 'text/javascript',
	'.mjs': 'text/javascript',
	'.css': 'text/css',
	'.json': 'application/json',
	'.wasm': 'application/wasm',
	'.png': 'image/png',
	'.svg': 'image/svg+xml',
	'.txt': 'text/plain; charset=utf-8',
};

export function serve(dir, port = 0) {
	const root = resolve(dir);
	const server = createServer((request, response) => {
		let path;
		try {
			path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
		} catch {
			// A malformed address (a lone %, a bad escape) is the client's fault.
			return end(response, 400);
		}
		let file = normalize(join(root, path));
		if (file !== root && !file.startsWith(root + sep)) return end(response, 403);
		try {
			if (statSync(file).isDirectory()) file = join(file, 'index.html');
			// A file the build also compressed (the editor's compiler) goes
			// out compressed to a browser that takes it.
			const type = TYPES[extname(file)] ?? 'application/octet-stream';
			const brotli = /\bbr\b/.test(request.headers['accept-encoding'] ?? '') && existsSync(`${file}.br`);
			if (brotli) file = `${file}.br`;
			const { size } = statSync(file);
			response.writeHead(200, {
				'content-type': type,
				'content-length': size,
				'cache-control': 'no-cache',
				vary: 'accept-encoding',
				...(brotli ? { 'content-encoding': 'br' } : {}),
			});
			if (request.method === 'HEAD') return response.end();
			createReadStream(file)
				.on('error', () => response.destroy())
				.pipe(response);
		} catch {
			end(response, 404);
		}
	});
	return new Promise((done, fail) => {
		server.once('error', fail);
		server.listen(port, '127.0.0.1', () => done({ server, url: `http://127.0.0.1:${server.address().port}/` }));
	});
}

function end(response, status) {
	response.writeHead(status, { 'content-type': 'text/plain' });
	response.end(`${status}\n`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
	const [dir, port] = process.argv.slice(2);
	if (!dir) {
		console.error('usage: node serve.mjs DIR [PORT]');
		process.exit(2);
	}
	statSync(join(dir, 'index.html'));
	const { server, url } = await serve(dir, Number(port ?? 0));
	console.log(`serving ${resolve(dir)} at ${url}  (Ctrl-C ends)`);
	// The port is given back and open connections closed, then the process ends.
	for (const signal of ['SIGINT', 'SIGTERM'])
		process.on(signal, () => {
			server.close(() => process.exit(0));
			server.closeAllConnections();
		});
}
