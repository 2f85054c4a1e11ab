// Browser tests of what reaches the page from outside: its address (a link anyone can send)
// and the records IndexedDB gives back at the start. Each case runs in a browser context of its
// own, so its storage starts empty and goes with it.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';
import assert from 'node:assert/strict';
import { openPage, waitForGame, repoRoot } from './harness.mjs';
import { Game, findAll, isType } from './game.mjs';

const plain = '?automation&lang=en&seed=1';

// A server on another origin that answers every request with CORS headers and counts them.
function corsServer(routes) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://x').pathname;
    requests.push(req.method + ' ' + name);
    const headers = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': '*',
                      'Cache-Control': 'no-store' };
    const body = routes[name];
    if (req.method === 'OPTIONS' || body === undefined) {
      res.writeHead(req.method === 'OPTIONS' ? 204 : 404, headers);
      res.end();
      return;
    }
    res.writeHead(200, { ...headers, 'Content-Type': 'application/octet-stream', 'Content-Length': Buffer.byteLength(body) });
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}`, requests,
    close: () => { server.closeAllConnections(); return new Promise((r) => server.close(r)); },
  })));
}

// The publisher's files and a newer asset version whose more-games list names other games
// ("Served..."), built from the shipped manifest and list, as the desktop update test does.
function servedFiles() {
  const assets = path.join(repoRoot, 'build/assets');
  const manifest = JSON.parse(fs.readFileSync(path.join(assets, 'project.manifest'), 'utf8'));
  const listKey = Object.keys(manifest.assets).find((k) => k.endsWith('moreGame720.plist'));
  assert.ok(listKey, 'the shipped manifest names no more-games list');
  let n = 0;
  const list = fs.readFileSync(path.join(assets, 'Mivorra/moreGame720.plist'), 'utf8')
    .replace(/(<key>NAME<\/key>\s*<string>)[^<]*(<\/string>)/g, (m, a, b) => `${a}Served${n++}${b}`);
  assert.ok(n > 0, 'the shipped list has no names');
  manifest.version = '9.0.0';
  manifest.assets[listKey] = { md5: crypto.createHash('md5').update(list).digest('hex'), size: Buffer.byteLength(list) };
  return {
    '/update/version.manifest': JSON.stringify({ version: '9.0.0' }),
    '/update/project.manifest': JSON.stringify(manifest),
    ['/update/' + listKey]: list,
    '/pubinfo.txt': 'Served Studio;pub:Served Studio;servedpage;4242',
    '/Mivorra.plist': '<plist><dict><key>isValid</key><true/></dict></plist>',
  };
}

// Every record of the page's IndexedDB store of /data: key, mode, size, and whether the bytes
// hold `mark`.
function storedRecords(page, mark = '') {
  return page.evaluate((mark) => new Promise((resolve, reject) => {
    const req = indexedDB.open('/data');
    req.onerror = () => reject(new Error('cannot open the database: ' + req.error));
    req.onsuccess = () => {
      const db = req.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); return resolve([]); }
      const out = [];
      const cursor = db.transaction(['FILE_DATA'], 'readonly').objectStore('FILE_DATA').openCursor();
      cursor.onerror = () => reject(new Error('cannot read the records: ' + cursor.error));
      cursor.onsuccess = (e) => {
        const c = e.target.result;
        if (!c) { db.close(); return resolve(out); }
        const v = c.value || {};
        const c8 = v.contents;
        const bytes = ArrayBuffer.isView(c8) ? new Uint8Array(c8.buffer, c8.byteOffset, c8.byteLength) : null;
        out.push({ key: typeof c.primaryKey === 'string' ? c.primaryKey : JSON.stringify(c.primaryKey),
                   mode: v.mode, size: bytes ? bytes.length : -1,
                   marked: !!(mark && bytes && new TextDecoder().decode(bytes).includes(mark)) });
        c.continue();
      };
    };
  }), mark);
}

// Writes records into that store as they are: [key, {file: text} | {folder: true} | {mode, ...}].
function plantRecords(page, records) {
  return page.evaluate((records) => new Promise((resolve, reject) => {
    const req = indexedDB.open('/data');
    req.onerror = () => reject(new Error('cannot open the database: ' + req.error));
    req.onsuccess = () => {
      const db = req.result;
      const tx = db.transaction(['FILE_DATA'], 'readwrite');
      const store = tx.objectStore('FILE_DATA');
      for (const [key, r] of records) {
        const value = { timestamp: new Date() };
        if (r.folder) value.mode = 0o40777;
        else if (r.file !== undefined) { value.mode = 0o100666; value.contents = new TextEncoder().encode(r.file); }
        else Object.assign(value, r);
        store.put(value, key);
      }
      tx.oncomplete = () => { db.close(); resolve(); };
      tx.onerror = () => reject(new Error('cannot write the records: ' + tx.error));
    };
  }), records);
}

// The settings panel's music switch, as a child uses it (home: settings, music, close).
async function switchMusic(g) {
  for (const tag of [12, 4, 8]) {
    await g.tapFirst((n) => n.tag === tag && n.visible && isType(n, 'Sprite'));
    await g.advance(1);
  }
}

// Waits until no copy to IndexedDB is under way (and, with `copied`, one has ended).
async function storageIdle(g, copied = true) {
  await g.page.waitForFunction((c) => (!c || Module.apSyncs > 0) && Module.apStorageIdle, { polling: 100, timeout: 60000 }, copied);
}

// Waits for the game on the page, or fails with what the page shows instead; then for home.
async function settle(g) {
  await g.page.waitForFunction(() => (window.Module && window.Module.apFrames > 2 && window.apRequest &&
                                      window.Module.apAssetsComplete) || !document.getElementById('error').hidden,
                               { polling: 100, timeout: 120000 })
    .catch(() => {});
  const error = await g.page.$eval('#error', (e) => (e.hidden ? '' : e.textContent));
  assert.equal(error, '', 'the page shows an error instead of the game');
  await waitForGame(g.page);
  await g.waitFor('HomeScene');
}

async function openGame(context, url) {
  const { page, log } = await openPage(context, url);
  const g = new Game(page, log);
  await settle(g);
  return g;
}

// Loads `url` in the same page (the same storage).
async function reopen(g, url) {
  await g.page.goto(url, { waitUntil: 'load', timeout: 240000 });
  await settle(g);
}

const pageNames = (tree) => findAll(tree, (n) => isType(n, 'MoreGamePanel'))
  .flatMap((p) => findAll(p, (n) => isType(n, 'RadioButton')).map((b) => b.name));

// Lets real time pass while the game runs (downloads answer in real time).
async function runFor(g, seconds) {
  for (let i = 0; i < seconds * 4; i++) {
    await g.advance(0.25);
    await new Promise((r) => setTimeout(r, 250));
  }
}

async function inOwnContext(browser, what, body) {
  const context = await browser.createBrowserContext();
  try {
    await body(context);
  } catch (e) {
    e.stack = what + ': ' + e.stack;
    throw e;
  } finally {
    await context.close();
  }
}

export const outsideCases = {
  // A page opened with parameters that name where the game stores, reads, downloads or writes:
  // each is ignored and said on the console; the next plain visit shows nothing that came from
  // elsewhere, nothing was fetched from the other server, and settings changed on the first
  // visit are kept. Values that are not what lang, seed and size take are ignored as well.
  async address(browser, server) {
    const other = await corsServer(servedFiles());
    try {
      const table = [
        { query: `&server=${encodeURIComponent(other.url)}`, ignored: ['server'] },
        { query: '&data=/assets/', ignored: ['data'] },
        { query: '&assets=/data/', ignored: ['assets'] },
        { query: '&screenshot=/data/UserDefault.json&replace&after=1', ignored: ['screenshot', 'replace', 'after'] },
        { query: '&open-links&offline&ads=fail&start=normal&dpi=1', ignored: ['open-links', 'offline', 'ads', 'start', 'dpi'] },
        { query: '&nostorage&lang=../x&seed=-1&size=1x99999', base: '?automation', ignored: ['nostorage', 'lang', 'seed', 'size'] },
        // What is read still works: the game's frame is the size asked for.
        { query: '&size=640x480', ignored: [], said: 'web: 640x480 ' },
      ];
      for (const c of table) {
        other.requests.length = 0;
        await inOwnContext(browser, c.query, async (context) => {
          const g = await openGame(context, server.url + (c.base || plain) + c.query);
          await runFor(g, 3);
          assert.equal((await g.prefs()).bMusic, true, 'music starts on');
          await switchMusic(g);
          assert.equal((await g.prefs()).bMusic, false, 'the switch did not turn music off');
          await storageIdle(g);

          await reopen(g, server.url + plain);
          await runFor(g, 2);
          assert.equal((await g.prefs()).bMusic, false, 'the setting of the first visit was not kept');
          const names = pageNames(await g.tree());
          assert.ok(names.length > 0, 'no more-games pages on the home scene');
          assert.deepEqual(names.filter((n) => n.startsWith('Served')), [], 'pages from the other server');
          assert.deepEqual(other.requests, [], 'requests reached the other server');
          const stored = await storedRecords(g.page, 'Served');
          assert.ok(stored.some((r) => r.key === '/data/UserDefault.json' && r.size > 0), 'no store kept');
          assert.deepEqual(stored.filter((r) => r.marked).map((r) => r.key), [], 'stored files from the other server');
          if (c.said) assert.ok(g.log.all.some((l) => l.includes(c.said)), `no "${c.said}" on the console`);
          if (!c.ignored.length) assert.ok(!g.log.all.some((l) => l.includes('address: ')), 'a parameter was refused');
          for (const name of c.ignored)
            assert.ok(g.log.all.some((l) => /^warn(ing)?: address: /.test(l) && l.includes('"' + name + '"') && l.endsWith('ignored')),
                      `nothing said about "${name}"`);
          assert.deepEqual(g.log.errors, [], 'console errors');
        });
      }
    } finally {
      await other.close();
    }
  },

  // Records in the page's IndexedDB that its files cannot hold: each case is planted into the
  // game's own store, the page reloaded; the game reaches home with its storage on, the bad
  // records are gone (a store that is a folder set aside as UserDefault.json.bad), and a
  // setting changed then is there after the next reload.
  async storedrecords(browser, server) {
    const table = [
      { what: 'a name through ..', records: [['/data/../assets/_assets.index', { file: 'planted' }]],
        gone: ['/data/../assets/_assets.index'] },
      { what: 'a file without its folder', records: [['/data/nodir/deep/file', { file: 'x' }]],
        gone: ['/data/nodir/deep/file'] },
      { what: 'the store as a folder',
        records: [['/data/UserDefault.json', { folder: true }], ['/data/UserDefault.json/inside', { file: 'kept' }]],
        aside: ['/data/UserDefault.json.bad', '/data/UserDefault.json.bad/inside'] },
      { what: 'names and kinds the files cannot hold',
        records: [['/etc/planted', { file: 'x' }], ['/data', { folder: true }], [42, { file: 'x' }],
                  ['/data/./dot', { file: 'x' }], ['/data//double', { file: 'x' }],
                  ['/data/link', { mode: 0o120777 }], ['/data/nobytes', { mode: 0o100666 }],
                  ['/data/locked', { mode: 0o40000 }], ['/data/locked/file', { file: 'x' }],
                  ['/data/afile', { file: 'x' }], ['/data/afile/under', { file: 'x' }],
                  ['/data/UserDefault.json.tmp', { folder: true }]],
        gone: ['/etc/planted', '/data', '42', '/data/./dot', '/data//double', '/data/link', '/data/nobytes',
               '/data/locked', '/data/locked/file', '/data/afile/under', '/data/UserDefault.json.tmp'],
        kept: ['/data/afile'] },
    ];
    for (const c of table) {
      await inOwnContext(browser, c.what, async (context) => {
        const g = await openGame(context, server.url + plain);
        await storageIdle(g);
        assert.ok((await storedRecords(g.page)).some((r) => r.key === '/data/UserDefault.json'), 'no store kept');
        // Planted and reloaded at once: the game's next copy to IndexedDB would remove them.
        await plantRecords(g.page, c.records);
        await reopen(g, server.url + plain);
        assert.ok(!g.log.all.some((l) => l.includes('IndexedDB refused')), 'storage was turned off');
        await runFor(g, 1);
        await storageIdle(g, false);
        const keys = (await storedRecords(g.page)).map((r) => r.key);
        for (const k of c.gone || []) assert.ok(!keys.includes(k), `${k} is still stored`);
        for (const k of [...(c.kept || []), ...(c.aside || [])]) assert.ok(keys.includes(k), `${k} is not stored`);
        // The store is a file again once the game has written it (at once when it starts empty).
        let store = null;
        for (let i = 0; i < 60 && !(store && store.size > 0); i++) {
          if (i) await new Promise((r) => setTimeout(r, 500));
          store = (await storedRecords(g.page)).find((r) => r.key === '/data/UserDefault.json');
        }
        assert.ok(store && store.size > 0 && (store.mode & 0o170000) === 0o100000, 'the store is not a file with the settings');

        assert.equal((await g.prefs()).bMusic, true, 'music starts on');
        await switchMusic(g);
        assert.equal((await g.prefs()).bMusic, false, 'the switch did not turn music off');
        await storageIdle(g);
        await reopen(g, server.url + plain);
        assert.equal((await g.prefs()).bMusic, false, 'the setting was not kept');
        assert.deepEqual(g.log.errors, [], 'console errors');
      });
    }
  },
};
