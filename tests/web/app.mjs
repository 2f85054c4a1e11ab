// Browser tests of the page as an app on a child's device: offline from the cache after the
// first visit, a new version of the site taken whole at the next start, installable, full screen
// and a wake lock on a tap, and the page's own manners (language, title, icon, noscript). Each
// case runs in browser contexts of its own, so service workers and caches start empty.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { serve, openPage, waitForGame, siteDir, repoRoot, packageName, findNode } from './harness.mjs';
import { Game, findAll, isType, centre } from './game.mjs';

const plain = '?automation&lang=en&seed=1';
const siteVersion = (dir) => JSON.parse(fs.readFileSync(path.join(dir, 'version.json'), 'utf8')).version;

async function inOwnContext(browser, body) {
  const context = await browser.createBrowserContext();
  try {
    return await body(context);
  } finally {
    await context.close();
  }
}

async function openGame(context, url, prepare) {
  const { page, log } = await openPage(context, url, undefined, prepare);
  await waitForGame(page);
  return new Game(page, log);
}

// Waits until the page's service worker is active (its version wholly cached); its cache names.
async function workerActive(page) {
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    return !!(reg && reg.active && reg.active.state === 'activated');
  }, { polling: 200, timeout: 180000 })
    .catch((e) => { throw new Error('no service worker became active (' + e.message + ')'); });
  return page.evaluate(() => caches.keys());
}

// Asks the browser to look for a new version now; the new worker's end state: 'installed' (it
// waits for the next start), 'redundant' (its install failed) or 'none' (nothing new).
async function lookForUpdate(page) {
  return page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    await reg.update().catch(() => {});
    const w = reg.installing || reg.waiting;
    if (!w) return 'none';
    return new Promise((done) => {
      const check = () => { if (w.state === 'installed' || w.state === 'redundant') done(w.state); };
      w.addEventListener('statechange', check);
      check();
    });
  });
}

// Marks of a site version: a meta element in the page, a global set by the program's script
// (appended to it), and a field of the packages' list (which names each package by its hash, so
// the list in force says which data is).
function marks(page) {
  return page.evaluate(async () => ({
    page: (document.querySelector('meta[name="ap-test-site"]') || { content: 'A' }).content,
    program: window.apTestSite || 'A',
    later: (await (await fetch('packages.json')).json()).apTestMark || 'A',
  }));
}

// A copy of the site as version B: the page, the program and the packages' list each carry a
// mark; the icons, manifest, version file and worker are made again by the build's own tool.
// `stale` names files left as they were in A (a half-updated server): the worker lists B's.
function versionB(stale = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'ap-site-b-'));
  fs.cpSync(siteDir, dir, { recursive: true });
  const add = (f, text) => fs.appendFileSync(path.join(dir, f), text);
  fs.writeFileSync(path.join(dir, 'index.html'), fs.readFileSync(path.join(dir, 'index.html'), 'utf8')
    .replace('<head>', '<head>\n<meta name="ap-test-site" content="B">'));
  add('animal-puzzle.js', "\nwindow.apTestSite = 'B';\n");
  const list = JSON.parse(fs.readFileSync(path.join(dir, 'packages.json'), 'utf8'));
  fs.writeFileSync(path.join(dir, 'packages.json'), JSON.stringify({ ...list, apTestMark: 'B' }));
  execFileSync('/usr/bin/python3', [path.join(repoRoot, 'tools/web/webapp.py'), dir,
                                    path.join(repoRoot, 'build/assets'), path.join(repoRoot, 'web/sw.js')],
               { stdio: 'ignore' });
  for (const f of stale) fs.copyFileSync(path.join(siteDir, f), path.join(dir, f));
  return dir;
}

// What the page asks of the browser's full screen, orientation and wake lock, recorded before
// the page loads; `refuse` makes each request fail as a browser that says no. The page's
// visibility can be set by the test (window.apHidden) to stand for a hidden tab.
function instrument(refuse) {
  return (page) => page.evaluateOnNewDocument((refuse) => {
    const calls = window.apCalls = [];
    const record = (what, run) => function (...args) {
      const call = { what, args: JSON.stringify(args), outcome: 'pending' };
      calls.push(call);
      const p = refuse ? Promise.reject(new DOMException('refused by the test', 'NotAllowedError'))
        : Promise.resolve().then(() => run.apply(this, args));
      return p.then((v) => {
        call.outcome = 'granted';
        if (what === 'wakeLock') {
          v.addEventListener('release', () => { call.released = true; });
          call.sentinel = v;
        }
        return v;
      }, (e) => { call.outcome = 'refused: ' + e.name; throw e; });
    };
    const fs = Element.prototype.requestFullscreen;
    Element.prototype.requestFullscreen = record('fullscreen', fs);
    if (screen.orientation) {
      const lock = screen.orientation.lock;
      screen.orientation.lock = record('orientation', function (o) { return lock.call(screen.orientation, o); });
    }
    if (navigator.wakeLock) {
      const req = navigator.wakeLock.request.bind(navigator.wakeLock);
      navigator.wakeLock.request = record('wakeLock', (t) => req(t));
    }
    const vis = Object.getOwnPropertyDescriptor(Document.prototype, 'visibilityState');
    Object.defineProperty(document, 'visibilityState', { get() { return window.apHidden ? 'hidden' : vis.get.call(this); } });
    Object.defineProperty(document, 'hidden', { get() { return document.visibilityState === 'hidden'; } });
  }, refuse);
}

const callsOf = (page, what) => page.evaluate((w) => window.apCalls.filter((c) => c.what === w)
  .map((c) => ({ outcome: c.outcome, args: c.args, released: !!c.released })), what);

async function setHidden(page, hidden) {
  await page.evaluate((h) => { window.apHidden = h; document.dispatchEvent(new Event('visibilitychange')); }, hidden);
}

async function until(page, what, fn, arg) {
  await page.waitForFunction(fn, { polling: 50, timeout: 20000 }, arg)
    .catch((e) => { throw new Error(what + ' (' + e.message + ')'); });
}

export const appCases = {
  // A first visit caches the site; with the network off, a reload starts from the cache, reaches
  // a Normal puzzle and solves it, and no request reaches the server.
  async offline(browser) {
    const server = await serve();
    try {
      await inOwnContext(browser, async (context) => {
        const g = await openGame(context, server.url + plain);
        await g.waitFor('HomeScene');
        const names = await workerActive(g.page);
        assert.deepEqual(names, ['animal-puzzle-' + siteVersion(siteDir)], 'the caches after the first visit');
        const served = server.stats.files.length;
        await g.page.setOfflineMode(true);
        await g.page.reload({ waitUntil: 'load' });
        await waitForGame(g.page);
        assert.ok(await g.page.evaluate(() => !!navigator.serviceWorker.controller), 'the reload is not served by the worker');
        await g.advance(4);
        await g.homeToLevel(1);
        await g.solveNormal();
        await g.celebrationStarts('MainScene');
        // The browser's own check of the worker's script on the reload is made outside the
        // page, where DevTools' offline switch does not reach: with a real network gone it just
        // fails. Everything the page asks for must come from the cache.
        assert.deepEqual(server.stats.files.slice(served).filter((f) => f !== 'sw.js'), [],
                         'requests reached the server with the network off');
        assert.deepEqual(g.log.errors, [], 'console errors');
      });
    } finally {
      await server.close();
    }
  },

  // The worker keeps the languages played, not all fourteen: a first visit in French caches
  // French's fonts and spoken names and no other language's; offline, a Normal puzzle speaks
  // its names from them; back online, a language chosen in the game's chooser is downloaded
  // through the worker and kept.
  async offlinelanguage(browser) {
    const server = await serve();
    const version = siteVersion(siteDir);
    const list = JSON.parse(fs.readFileSync(path.join(siteDir, 'packages.json'), 'utf8'));
    const language = Object.keys(list.packages).filter((n) => /^(?:font|voice)-/.test(n));
    // The language packages the page holds, and those the version's cache holds.
    const held = (page) => page.evaluate((names) => names.filter((n) => Module.apPackageState(n) === 1), language);
    const kept = (page) => page.evaluate(async (name) => {
      const c = await caches.open(name);
      return (await c.keys()).map((r) => new URL(r.url).pathname.slice(1));
    }, 'animal-puzzle-' + version).then((files) => files.map(packageName).filter((n) => n && language.includes(n)).sort());
    try {
      await inOwnContext(browser, async (context) => {
        const g = await openGame(context, server.url + '?automation&lang=fr&seed=1');
        await g.waitFor('HomeScene');
        await workerActive(g.page);
        const french = (await held(g.page)).sort();
        assert.ok(french.includes('voice-french'), 'the page has no French spoken names: ' + french.join(' '));
        assert.deepEqual(await kept(g.page), french, 'the language packages in the worker\'s cache');
        // The packages the page downloaded are not downloaded again for the worker.
        const twice = server.stats.files.filter((f, i, all) => packageName(f) && all.indexOf(f) !== i);
        assert.deepEqual(twice, [], 'packages downloaded twice');

        const served = server.stats.files.length;
        await g.page.setOfflineMode(true);
        await g.page.reload({ waitUntil: 'load' });
        await waitForGame(g.page);
        await g.advance(4);
        await g.homeToLevel(1);
        await g.waitFor('MainScene');
        await g.ask({ op: 'audio' });
        await g.solveNormal();
        await g.celebrationStarts('MainScene');
        const spoken = (await g.ask({ op: 'audio' })).calls
          .filter((c) => c.kind === 'play' && c.file.startsWith('Music/Speaker/'));
        assert.ok(spoken.length > 0, 'no spoken name in the Normal puzzle');
        for (const c of spoken) {
          assert.ok(c.file.startsWith('Music/Speaker/french/'), 'not a French name: ' + c.file);
          assert.ok(c.id >= 0, 'the spoken name could not be played (missing?): ' + c.file);
        }
        // (The worker's own requests are outside DevTools' offline switch: the server counts them.)
        assert.deepEqual(server.stats.files.slice(served).filter((f) => f !== 'sw.js'), [],
                         'requests reached the server with the network off');

        // Online again: German chosen in the language chooser comes through the worker and stays.
        await g.page.setOfflineMode(false);
        await g.page.reload({ waitUntil: 'load' });
        await waitForGame(g.page);
        await g.waitFor('HomeScene');
        await g.advance(2);
        for (const tag of [12, 7]) {
          await g.tapFirst((n) => isType(n, 'Sprite') && n.tag === tag && n.visible);
          await g.advance(1);
        }
        assert.ok(findNode(await g.tree(), (n) => isType(n, 'LanguageChoose')), 'no language chooser');
        await g.advance(1);  // the list has scrolled to the language in use
        const chooser = findNode(await g.tree(), (n) => isType(n, 'LanguageChoose'));
        const german = findAll(chooser, (n) => isType(n, 'RadioButton') && n.tag === 2)[0];
        assert.ok(german, 'no German in the chooser');
        await g.tap(...centre(german));
        await g.advance(1);
        await g.advance(1);
        await g.waitFor('HomeScene');
        const prefs = await g.prefs();
        assert.equal(prefs.LANGUAGE, 'de', 'German was not chosen');
        await g.page.waitForFunction(() => Module.apPackageState('voice-german') !== 0 && Module.apAssetsComplete,
                                     { polling: 100, timeout: 120000 });
        const now = (await held(g.page)).sort();
        assert.ok(now.includes('voice-german'), 'the German spoken names did not come: ' + now.join(' '));
        assert.ok(server.stats.files.some((f) => packageName(f) === 'voice-german'), 'voice-german did not come from the server');
        await g.page.waitForFunction(async (name, want) => {
          const c = await caches.open(name);
          const have = (await c.keys()).map((r) => r.url);
          return want.every((w) => have.some((u) => u.endsWith('/' + w)));
        }, { polling: 200, timeout: 60000 }, 'animal-puzzle-' + version, now.map((n) => list.packages[n].url))
          .catch(() => {});
        assert.deepEqual(await kept(g.page), now, 'the language packages kept after German was chosen');
        assert.deepEqual(g.log.errors, [], 'console errors');

        // Offline (the server gone: it has no files any more), a language never downloaded:
        // its packages are said to be missing, the home scene draws with the fonts it has, and a
        // tap on Normal, which needs its spoken names, leads back to the level selection.
        const gone = fs.mkdtempSync(path.join(os.tmpdir(), 'ap-no-site-'));
        try {
          server.setDir(gone);
          await g.page.setOfflineMode(true);
          await g.page.reload({ waitUntil: 'load' });
          await waitForGame(g.page);
          await g.waitFor('HomeScene');
          await g.ask({ op: 'prefs', set: { LANGUAGE: 'ru' } });
          assert.ok(await g.waitForLog('the package voice-russian could not be downloaded'), 'the missing Russian names are not said');
          await g.advance(2);
          assert.ok(findNode(await g.tree(), (n) => isType(n, 'HomeScene')), 'no home scene without the Russian fonts');
          await g.homeToLevel(1);
          assert.ok(await g.waitForLog('back to the menus'), 'no word of going back to the menus');
          await g.waitFor('SelectionScene');
          assert.deepEqual(g.log.errors.filter((e) => !/Failed to load resource/.test(e)), [], 'console errors offline');
        } finally {
          fs.rmSync(gone, { recursive: true, force: true });
        }
      });
    } finally {
      await server.close();
    }
  },

  // A browser without service workers, and one that refuses the registration: the game plays
  // from the network as before and the console says why.
  async noworker(browser, server) {
    const ways = [
      { what: 'no service workers', said: 'offline: this browser has no service workers',
        prepare: () => { delete Navigator.prototype.serviceWorker; } },
      { what: 'registration refused', said: 'offline: the service worker was refused',
        prepare: () => {
          ServiceWorkerContainer.prototype.register = () => Promise.reject(new DOMException('refused by the test', 'SecurityError'));
        } },
    ];
    for (const w of ways) {
      await inOwnContext(browser, async (context) => {
        const g = await openGame(context, server.url + plain, (p) => p.evaluateOnNewDocument(w.prepare));
        await g.waitFor('HomeScene');
        assert.ok(await g.waitForLog(w.said), w.what + ': not said');
        await g.homeToLevel(0);
        await g.waitFor('EasyMode');
        assert.deepEqual(g.log.errors, [], w.what + ': console errors');
      });
    }
  },

  // A new version served over a cached one: the running session keeps the old one whole, the
  // new one installs completely and is used whole at the next start (from the cache: the network
  // is off then), and the old cache goes. A half-updated server (one file still the old
  // version's) never installs.
  async siteupdate(browser) {
    const server = await serve();
    const dirs = [versionB(), versionB(['packages.json'])];
    const [b, half] = dirs;
    try {
      await inOwnContext(browser, async (context) => {
        const g = await openGame(context, server.url + plain);
        await g.waitFor('HomeScene');
        await workerActive(g.page);
        const a = siteVersion(siteDir);

        server.setDir(half);
        assert.equal(await lookForUpdate(g.page), 'redundant', 'a half-updated site installed');
        await g.page.reload({ waitUntil: 'load' });
        await waitForGame(g.page);
        assert.deepEqual(await marks(g.page), { page: 'A', program: 'A', later: 'A' }, 'after a failed update');

        server.setDir(b);
        assert.equal(await lookForUpdate(g.page), 'installed', 'version B did not install');
        // A second window starts while the first still runs A: B waits, both play A.
        const other = await openGame(context, server.url + plain);
        assert.deepEqual(await marks(other.page), { page: 'A', program: 'A', later: 'A' }, 'a second window');
        assert.deepEqual(await marks(g.page), { page: 'A', program: 'A', later: 'A' }, 'the first window');
        assert.ok(await other.waitForLog('windows of the site are open'), 'the wait is not said');
        await other.page.close();
        await g.page.reload({ waitUntil: 'load' });
        // This start takes B: the page asks it before any file of the game is loaded.
        await waitForGame(g.page);
        const before = server.stats.files.length;
        const said = g.log.all.filter((l) => l.includes('offline:'));
        console.log(said.join('\n'));
        console.log(JSON.stringify(await g.page.evaluate(async () => {
          const reg = await navigator.serviceWorker.getRegistration();
          return { active: reg.active && reg.active.state, waiting: reg.waiting && reg.waiting.state,
                   installing: reg.installing && reg.installing.state, controller: !!navigator.serviceWorker.controller };
        })));
        assert.deepEqual(await marks(g.page), { page: 'B', program: 'B', later: 'B' }, 'the start after B installed');
        assert.equal(await g.page.evaluate(() => fetch('version.json').then((r) => r.json()).then((v) => v.version)),
                     siteVersion(b), 'the version in force');
        assert.deepEqual(await g.page.evaluate(() => caches.keys()), ['animal-puzzle-' + siteVersion(b)],
                         'the old version\'s cache is still there');
        assert.notEqual(siteVersion(b), a);

        // The next start, offline: B again, whole, from the cache.
        await g.page.setOfflineMode(true);
        await g.page.reload({ waitUntil: 'load' });
        await waitForGame(g.page);
        assert.deepEqual(await marks(g.page), { page: 'B', program: 'B', later: 'B' }, 'offline after the update');
        await g.waitFor('HomeScene');
        assert.deepEqual(server.stats.files.slice(before).filter((f) => f !== 'sw.js'), [],
                         'files came from the server, not the cache');
        assert.deepEqual(g.log.errors, [], 'console errors');
      });
    } finally {
      await server.close();
      for (const d of dirs) fs.rmSync(d, { recursive: true, force: true });
    }
  },

  // Chromium's installability check has nothing to say; the manifest is what a tablet needs.
  // In the browser's own context: Chromium installs nothing from an incognito one.
  async installable(browser, server) {
    {
      const g = await openGame(browser, server.url + plain);
      await g.waitFor('HomeScene');
      const cdp = await g.page.createCDPSession();
      const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, [], 'installability errors');
      const { errors, url } = await cdp.send('Page.getAppManifest');
      assert.deepEqual(errors, [], 'manifest errors');
      const manifest = JSON.parse(fs.readFileSync(path.join(siteDir, path.basename(new URL(url).pathname)), 'utf8'));
      assert.equal(manifest.display, 'fullscreen');
      assert.equal(manifest.orientation, 'landscape');
      assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/i);
      const theme = await g.page.$eval('meta[name="theme-color"]', (m) => m.content);
      assert.equal(theme, manifest.theme_color, 'the page\'s theme colour');
      // Each icon is a PNG of the size it says.
      const wanted = [['192x192', 'any'], ['512x512', 'any'], ['512x512', 'maskable']];
      for (const [sizes, purpose] of wanted) {
        const icon = manifest.icons.find((i) => i.sizes === sizes && (i.purpose || 'any').split(' ').includes(purpose));
        assert.ok(icon, `no ${purpose} icon of ${sizes}`);
        const real = await g.page.evaluate((src) => new Promise((ok, bad) => {
          const im = new Image();
          im.onload = () => ok(im.naturalWidth + 'x' + im.naturalHeight);
          im.onerror = () => bad(new Error('cannot load ' + src));
          im.src = src;
        }), icon.src);
        assert.equal(real, sizes, icon.src);
      }
      assert.deepEqual(g.log.errors, [], 'console errors');
    }
  },

  // Full screen on the first tap (landscape locked there), the screen kept awake in a puzzle and
  // its celebration, let go when the page is hidden and in the menus. As the browser grants it,
  // and as a browser that refuses each request: the game plays on and the console says why.
  async awake(browser, server) {
    for (const refuse of [false, true]) {
      const what = refuse ? 'refused' : 'granted';
      await inOwnContext(browser, async (context) => {
        const g = await openGame(context, server.url + plain, instrument(refuse));
        await g.waitFor('HomeScene');
        assert.deepEqual(await callsOf(g.page, 'fullscreen'), [], what + ': full screen asked before a tap');
        // A tap on the home scene's empty sky (no button there).
        for (let i = 0; i < 2; i++) await g.page.mouse.click(667, 40, { delay: 30 });
        await until(g.page, what + ': no full screen request',
                    () => window.apCalls.some((c) => c.what === 'fullscreen' && c.outcome !== 'pending'));
        const full = await callsOf(g.page, 'fullscreen');
        assert.equal(full.length, 1, what + ': full screen asked more than once');
        if (refuse) {
          assert.match(full[0].outcome, /refused/);
          assert.ok(await g.waitForLog('full screen: refused (NotAllowedError'), what + ': the refusal is not said');
        } else if (full[0].outcome === 'granted') {
          assert.ok(await g.page.evaluate(() => document.fullscreenElement === document.documentElement), 'not full screen');
          await until(g.page, 'no orientation lock', () => window.apCalls.some((c) => c.what === 'orientation'));
          const [lock] = await callsOf(g.page, 'orientation');
          assert.equal(lock.args, '["landscape"]');
          // Desktop Chromium has no orientation to lock: the console says so.
          if (lock.outcome !== 'granted') assert.ok(await g.waitForLog('orientation: landscape refused'), 'the refusal is not said');
        }
        console.log(what + ': full screen ' + full[0].outcome + '; orientation lock ' +
                    ((await callsOf(g.page, 'orientation'))[0] || { outcome: 'not asked' }).outcome);
        assert.deepEqual(await callsOf(g.page, 'wakeLock'), [], what + ': wake lock asked on the home scene');

        // The Easy puzzle: its Back key leads home.
        await g.homeToLevel(0);
        await g.waitFor('EasyMode');
        await until(g.page, what + ': no wake lock in the puzzle',
                    () => window.apCalls.some((c) => c.what === 'wakeLock' && c.outcome !== 'pending'));
        let locks = await callsOf(g.page, 'wakeLock');
        assert.equal(locks.length, 1, what + ': wake lock asked more than once');
        if (refuse) {
          assert.ok(await g.waitForLog('wake lock: refused (NotAllowedError'), what + ': the refusal is not said');
          await g.solveEasy();
          await g.celebrationStarts('EasyMode');
        } else {
          assert.equal(locks[0].outcome, 'granted', 'headless Chromium refused the wake lock');
          await g.solveEasy();
          await g.celebrationStarts('EasyMode');
          assert.equal((await callsOf(g.page, 'wakeLock'))[0].released, false, 'let go during the celebration');
          await setHidden(g.page, true);
          await until(g.page, 'kept while hidden', () => window.apCalls[window.apCalls.length - 1].released);
          await setHidden(g.page, false);
          await until(g.page, 'not asked again when shown',
                      () => window.apCalls.filter((c) => c.what === 'wakeLock' && c.outcome === 'granted').length === 2);
          // Back to the home scene: the menus let the screen dim.
          await g.advance(8);
          const frames = await g.page.evaluate(() => { history.back(); return Module.apFrames; });
          await g.page.waitForFunction((f) => Module.apFrames > f + 2, { polling: 50 }, frames);
          await g.advance(2);
          await g.waitFor('HomeScene');
          await until(g.page, 'kept in the menus', () => window.apCalls.filter((c) => c.what === 'wakeLock').every((c) => c.released));
        }
        locks = await callsOf(g.page, 'wakeLock');
        assert.ok(locks.length <= 2, what + ': ' + JSON.stringify(locks));
        assert.deepEqual(g.log.errors, [], what + ': console errors');
      });
    }
  },

  // The page's manners: a title, a theme colour, an icon, the document's language from the
  // game's language (its string table), and a message where JavaScript is off.
  async citizen(browser, server) {
    const table = [
      { query: '&lang=fr', lang: 'fr' },
      { query: '&lang=ko', lang: 'ko' },
      { query: '&lang=ja', lang: 'ja' },
      { query: '&lang=cn', lang: 'zh' },
      // A language the game has no table for shows English.
      { query: '&lang=xx', lang: 'en' },
    ];
    for (const c of table) {
      await inOwnContext(browser, async (context) => {
        const g = await openGame(context, server.url + '?automation&seed=1' + c.query);
        await g.waitFor('HomeScene');
        assert.equal(await g.page.evaluate(() => document.documentElement.lang), c.lang, c.query);
        assert.equal(await g.page.title(), 'Animal Puzzle');
        const head = await g.page.evaluate(() => ({
          theme: (document.querySelector('meta[name="theme-color"]') || {}).content,
          icons: [...document.querySelectorAll('link[rel~="icon"]')].map((l) => l.href),
        }));
        assert.match(head.theme || '', /^#[0-9a-f]{6}$/i, 'no theme colour');
        assert.equal(head.icons.length, 1, 'icons: ' + head.icons.join(' '));
        const icon = await g.page.evaluate((u) => fetch(u).then((r) => r.status + ' ' + r.headers.get('content-type')), head.icons[0]);
        assert.equal(icon, '200 image/png', 'the icon');
        assert.deepEqual(g.log.errors, [], c.query + ': console errors');
      });
    }
    await inOwnContext(browser, async (context) => {
      const page = await context.newPage();
      await page.setJavaScriptEnabled(false);
      await page.goto(server.url, { waitUntil: 'load' });
      const shown = await page.evaluate(() => document.body.innerText);
      assert.match(shown, /JavaScript/, 'no message without JavaScript');
      assert.doesNotMatch(shown, /Loading/, 'the loading message shows without JavaScript');
      assert.equal(await page.title(), 'Animal Puzzle');
    });
  },
};
