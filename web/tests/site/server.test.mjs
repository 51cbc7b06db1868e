// The server of ./run web and the tests: it answers what it cannot read
// with a status and goes on, and a signal stops it for good.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { serve } from '../../serve.mjs';

const serveFile = fileURLToPath(new URL('../../serve.mjs', import.meta.url));

function site(t) {
	const dir = mkdtempSync(join(tmpdir(), 'serve-'));
	writeFileSync(join(dir, 'index.html'), '<!doctype html>');
	t.after(() => rmSync(dir, { recursive: true, force: true }));
	return dir;
}

// The raw path is sent as it is, as curl sends it.
function get(url, path) {
	return new Promise((done, fail) => {
		const { hostname, port } = new URL(url);
		request({ hostname, port, path }, (response) => {
			response.resume();
			response.on('end', () => done(response.statusCode));
		})
			.on('error', fail)
			.end();
	});
}

test('a malformed address is answered 400, and the server goes on', async (t) => {
	const { server, url } = await serve(site(t));
	t.after(() => server.close());
	for (const path of ['/100%', '/%E0%A4%A', '/%zz', '/%C0%80']) assert.equal(await get(url, path), 400, path);
	assert.equal(await get(url, '/'), 200);
	assert.equal(await get(url, '/index.html'), 200);
	assert.equal(await get(url, '/nosuch'), 404);
	// Outside the site, however spelled, is nothing there.
	assert.notEqual(await get(url, '/%2e%2e/%2e%2e/etc/passwd'), 200);
});

for (const signal of ['SIGINT', 'SIGTERM']) {
	test(`${signal} stops the server and leaves nothing listening`, async (t) => {
		const child = spawn(process.execPath, [serveFile, site(t), '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
		const url = await new Promise((done) => {
			let text = '';
			child.stdout.on('data', (chunk) => {
				text += chunk;
				const found = /at (http:\S+)/.exec(text);
				if (found) done(found[1]);
			});
		});
		assert.equal(await get(url, '/'), 200);
		const exited = new Promise((done) => child.on('exit', (code, by) => done({ code, by })));
		child.kill(signal);
		assert.deepEqual(await exited, { code: 0, by: null });
		const { port } = new URL(url);
		const refused = await new Promise((done) => {
			const socket = connect(Number(port), '127.0.0.1');
			socket.on('connect', () => (socket.destroy(), done(false)));
			socket.on('error', () => done(true));
		});
		assert.equal(refused, true, 'nothing listens on the port');
	});
}
