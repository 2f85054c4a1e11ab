// The site's service worker: one version of the site, kept whole in a cache of its own.
// tools/web/webapp.py writes the version and its files (name, size, SHA-256) below at build time.
//
// Install: every file of the version is fetched (the browser's HTTP cache first, the server
// when that copy is not the right one) and checked against its size and hash before it goes
// into the cache "animal-puzzle-<version>"; one missing or different file fails the install
// (a half-updated server is never taken in), and the next try keeps what was already checked.
// The new version then waits: the page that starts next asks it to take over before it loads
// any file of the game, and it does when no other window of the site is open. Active, it
// answers the site's files from its own cache only, and deletes the caches of older versions.
'use strict';
const SITE = /* SITE */ null;
const PREFIX = 'animal-puzzle-';
const CACHE = PREFIX + SITE.version;
const TYPES = { html: 'text/html; charset=utf-8', js: 'text/javascript', wasm: 'application/wasm',
                data: 'application/octet-stream', png: 'image/png', json: 'application/json',
                webmanifest: 'application/manifest+json' };
const at = (name) => new URL(name, self.registration.scope).href;
const files = new Map(SITE.files.map(([name, size, sha]) => [at(name), { name, size, sha }]));

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

// The file as this version has it, or an exception that says what came instead.
async function fetchChecked(url, f) {
  let why = '';
  for (const cache of ['no-cache', 'reload']) {
    let res;
    try {
      res = await fetch(new Request(url, { cache, credentials: 'same-origin' }));
    } catch (e) {
      why = String(e);
      continue;
    }
    if (!res.ok) {
      why = 'HTTP status ' + res.status;
      continue;
    }
    const body = await res.arrayBuffer();
    if (body.byteLength !== f.size) {
      why = body.byteLength + ' bytes instead of ' + f.size;
      continue;
    }
    if (hex(await crypto.subtle.digest('SHA-256', body)) !== f.sha) {
      why = 'other content than this version\'s';
      continue;
    }
    const ext = f.name.slice(f.name.lastIndexOf('.') + 1);
    return new Response(body, { status: 200, headers: { 'Content-Type': TYPES[ext] || res.headers.get('Content-Type') || 'application/octet-stream' } });
  }
  throw new Error(f.name + ': ' + why);
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const todo = [...files];
    const worker = async () => {
      for (let next; (next = todo.shift());) {
        const [url, f] = next;
        if (await cache.match(url)) continue;
        await cache.put(url, await fetchChecked(url, f));
      }
    };
    await Promise.all([worker(), worker(), worker()]);
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
  })());
});

// The page asks a waiting version to take over ('take over'); the answer comes on the port.
self.addEventListener('message', (event) => {
  if (!event.data || event.data.op !== 'take over' || !event.ports[0]) return;
  const port = event.ports[0];
  event.waitUntil((async () => {
    if (self.serviceWorker && self.serviceWorker.state !== 'installed') return port.postMessage({ taking: false, why: 'not waiting' });
    const windows = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
    if (windows.length > 1) return port.postMessage({ taking: false, why: windows.length + ' windows of the site are open' });
    port.postMessage({ taking: true, version: SITE.version });
    await self.skipWaiting();
  })());
});

self.addEventListener('fetch', (event) => {
  const req = event.request;
  if (req.method !== 'GET') return;
  const url = new URL(req.url);
  url.hash = '';
  let key = url.href;
  if (req.mode === 'navigate') {
    // The page under any address of the site's folder (?lang=fr, ...).
    const path = new URL(self.registration.scope).pathname;
    if (url.pathname !== path && url.pathname !== path + 'index.html') return;
    key = at('index.html');
  }
  if (!files.has(key)) return;
  event.respondWith(caches.open(CACHE).then((c) => c.match(key)).then((hit) => hit || fetch(req)));
});
