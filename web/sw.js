// The site's service worker: one version of the site, kept whole in a cache of its own.
// tools/web/webapp.py writes the version and its files (name, size, SHA-256) below at build time,
// and which of them are a language's packages (its fonts and spoken names).
//
// Install: every file of the version but the language packages, and those of the languages the
// child plays, goes into the cache "animal-puzzle-<version>", each checked against its size and
// hash. The languages played are the ones whose packages the page downloaded before it
// registered the worker (it leaves them in the cache "animal-puzzle-page") or an older version
// of the site keeps. A file comes from where it already is when it matches: what the page left,
// an older version's cache, the browser's HTTP cache; else from the server. One missing or
// different file fails the install (a half-updated server is never taken in), and the next try
// keeps what was already checked. The new version then waits: the page that starts next asks
// it to take over before it loads any file of the game, and it does when no other window of the
// site is open. Active, it answers the site's files from its own cache; a file of the version
// that it does not hold (another language chosen later) comes from the server and is kept once
// it matches the version's list. It deletes the caches of older versions.
'use strict';
const SITE = /* SITE */ null;
const PREFIX = 'animal-puzzle-';
const CACHE = PREFIX + SITE.version;
const PAGE_CACHE = PREFIX + 'page';  // the packages a page downloaded before it registered
const TYPES = { html: 'text/html; charset=utf-8', js: 'text/javascript', wasm: 'application/wasm',
                data: 'application/octet-stream', png: 'image/png', json: 'application/json',
                webmanifest: 'application/manifest+json' };
const at = (name) => new URL(name, self.registration.scope).href;
const files = new Map(SITE.files.map(([name, size, sha]) => [at(name), { name, size, sha }]));
// A language package's file -> its package name ("voice-french").
const languageOf = new Map(SITE.language.map(([pkg, name]) => [at(name), pkg]));
// The package of a package file's address, of any version ("packages/voice-french-0123abcdef01.data").
const packageOf = (url) => (/\/packages\/(.+)-[0-9a-f]{12}\.data$/.exec(new URL(url).pathname) || [])[1] || null;

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

async function matches(body, f) {
  return body.byteLength === f.size && hex(await crypto.subtle.digest('SHA-256', body)) === f.sha;
}

function cached(f, body, res) {
  const ext = f.name.slice(f.name.lastIndexOf('.') + 1);
  return new Response(body, { status: 200, headers: { 'Content-Type': TYPES[ext] || (res && res.headers.get('Content-Type')) || 'application/octet-stream' } });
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
    return cached(f, body, res);
  }
  throw new Error(f.name + ': ' + why);
}

// The same file in one of `sources` (caches), when its bytes are this version's.
async function fromSources(sources, url, f) {
  for (const source of sources) {
    const hit = await source.match(url);
    if (!hit) continue;
    const body = await hit.arrayBuffer();
    if (await matches(body, f)) return cached(f, body, hit);
  }
  return null;
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    const sources = [];
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && name !== CACHE) sources.push(await caches.open(name));
    // The languages played: what the page downloaded, what an older version keeps.
    const played = new Set();
    for (const source of sources)
      for (const req of await source.keys()) {
        const pkg = packageOf(req.url);
        if (pkg) played.add(pkg);
      }
    const todo = [...files].filter(([url]) => !languageOf.has(url) || played.has(languageOf.get(url)));
    const worker = async () => {
      for (let next; (next = todo.shift());) {
        const [url, f] = next;
        if (await cache.match(url)) continue;
        await cache.put(url, (await fromSources(sources, url, f)) || (await fetchChecked(url, f)));
      }
    };
    try {
      await Promise.all([worker(), worker(), worker()]);
    } finally {
      await caches.delete(PAGE_CACHE);
    }
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    // A first visit's page goes on from this version: a language it asks for later is kept.
    await self.clients.claim();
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
  const f = files.get(key);
  if (!f) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(key);
    if (hit) return hit;
    // Not held (another language's package): from the server, kept when it is this version's.
    const res = await fetch(req);
    if (res.status === 200) {
      const copy = res.clone();
      event.waitUntil((async () => {
        const body = await copy.arrayBuffer();
        if (await matches(body, f)) await cache.put(key, cached(f, body, copy));
      })().catch(() => {}));
    }
    return res;
  })());
});
