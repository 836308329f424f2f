// The page's service worker. It keeps the game's files, so an installed game
// starts without a connection, and it gives every answer the cross-origin
// isolation headers the game's threads need: most static hosts send none
// (index.html registers it and reloads once under it).
const CACHE = 'sandsmash';
const FILES = ['./', 'index.html', 'index.js', 'index.worker.js', 'index.wasm', 'index.data',
  'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];

self.addEventListener('install', (event) => {
  // Each file on its own: one that cannot be had now is kept when it is fetched.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => Promise.all(FILES.map((f) => cache.add(f).catch(() => {}))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

function isolated(response) {
  if (!response || response.status === 0 || response.type === 'opaque') return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  headers.set('Cross-Origin-Resource-Policy', 'same-origin');
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

// The file a request names in the cache ('./' for the page itself), or null
// for what is not kept (the remote configuration: offline means no answer).
function cacheKey(request) {
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return null;
  const scope = new URL(self.registration.scope);
  let name = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (name === '' || name === 'index.html') name = './';
  return name !== null && FILES.includes(name) ? name : null;
}

// The network first (a new build is picked up at once), the kept copy when
// there is no connection.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  const key = cacheKey(request);
  event.respondWith(fetch(request).then((response) => {
    if (key && response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((cache) => cache.put(key, copy)).catch(() => {});
    }
    return isolated(response);
  }, (error) => {
    if (!key) throw error;
    return caches.open(CACHE).then((cache) => cache.match(key)).then((kept) => {
      if (!kept) throw error;
      return isolated(kept);
    });
  }));
});
