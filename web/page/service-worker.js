// Keeps the whole site in one cache, so that every program runs offline
// once the page has been loaded. The cache is named for the site's content:
// a new build brings a new name, and the cache of the old one is dropped.
const CACHE = CACHE_NAME;
const FILES = SITE_FILES;
const PREFIX = CACHE.slice(0, CACHE.lastIndexOf('-') + 1);
// The editor's compiler is kept in a cache of its own as the page's Edit
// fetches it, and so works offline from then on.
const TOOLCHAIN_CACHE = TOOLCHAIN_CACHE_NAME;
const TOOLCHAIN = TOOLCHAIN_PATH;

self.addEventListener('install', (event) => {
	event.waitUntil(
		caches
			.open(CACHE)
			// Past the browser's own cache, which may hold the previous build.
			.then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' }))))
			.then(() => self.skipWaiting()),
	);
});

self.addEventListener('activate', (event) => {
	event.waitUntil(
		caches
			.keys()
			.then((names) =>
				Promise.all(
					names.filter((name) => name.startsWith(PREFIX) && name !== CACHE && name !== TOOLCHAIN_CACHE).map((name) => caches.delete(name)),
				),
			)
			.then(() => self.clients.claim()),
	);
});

// The site's files come from the cache; a query names no other file.
self.addEventListener('fetch', (event) => {
	if (event.request.method !== 'GET') return;
	if (event.request.url.startsWith(new URL(TOOLCHAIN, self.registration.scope).href)) {
		event.respondWith(
			caches.open(TOOLCHAIN_CACHE).then((cache) =>
				cache.match(event.request, { ignoreSearch: true }).then(
					(cached) =>
						cached ??
						fetch(event.request).then((response) => {
							if (response.ok) event.waitUntil(cache.put(event.request, response.clone()));
							return response;
						}),
				),
			),
		);
		return;
	}
	event.respondWith(
		caches
			.open(CACHE)
			.then((cache) => cache.match(event.request, { ignoreSearch: true }))
			.then((cached) => cached ?? fetch(event.request)),
	);
});
