// Browser tests of the web build: node tests/web/run.mjs <case>. Each case serves build-web/site
// on loopback, opens it in headless Chromium and drives the game through the automation
// protocol (virtual time, as on the desktop). Exit 0 passes, 1 fails, 77 skips (no web build).
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import assert from 'node:assert/strict';
import { serve, launch, closeBrowser, openPage, request, waitForGame, findNode, siteDir, repoRoot, packageName } from './harness.mjs';
import { Game, start, findAll, isType, picture, centre } from './game.mjs';
import { outsideCases } from './outside.mjs';
import { shapeCases } from './shapes.mjs';
import { appCases } from './app.mjs';

const cases = {
  // The page loads with no console error; the loading scene gives way to the home scene;
  // play leads to the level selection.
  async load(browser, server) {
    const g = await start(browser, server);
    const first = await g.tree();
    assert.ok(findNode(first, (n) => isType(n, 'LoadScene')) || findNode(first, (n) => isType(n, 'HomeScene')),
              'the first scene is neither the loading nor the home scene');
    await g.waitFor('HomeScene');
    // Escape is the Back key: on the home scene the first one shows the exit hint.
    await g.page.keyboard.press('Escape');
    assert.ok(await g.waitForLog('CLICK1'), 'Escape did not reach the home scene as Back');
    // A real mouse click on the play button (design points have y up; the page's y goes down).
    const play = findAll(await g.tree(), (n) => isType(n, 'ImageButton') && n.name === 'btnPlay')[0];
    const [x, y] = centre(play);
    // Audio waits, as browsers keep it before a gesture; the click resumes it.
    await g.page.evaluate(() => Module.SDL2.audioContext.suspend());
    const frames = await g.page.evaluate(() => Module.apFrames);
    await g.page.mouse.click(x, 750 - y, { delay: 50 });
    await g.page.waitForFunction((f) => Module.apFrames > f + 3, { polling: 50 }, frames);
    await g.page.waitForFunction(() => Module.SDL2.audioContext.state === 'running', { polling: 50 });
    await g.advance(1.5);
    await g.waitFor('SelectionScene');
    // The protocol's screenshot writes a PNG into the page's files, and will not replace one.
    await g.ask({ op: 'screenshot', path: '/tmp/selection.png' });
    const magic = await g.page.evaluate(() => Array.from(Module.FS.readFile('/tmp/selection.png').slice(0, 4)));
    assert.deepEqual(magic, [0x89, 0x50, 0x4e, 0x47]);
    assert.equal((await request(g.page, { op: 'screenshot', path: '/tmp/selection.png' })).ok, false);
    assert.deepEqual(g.log.errors, [], 'console errors');
  },

  // A finger on a touch screen is the game's touch as the mouse is: a tap on play leads to the
  // level selection.
  async touch(browser, server) {
    const g = await start(browser, server);
    await g.waitFor('HomeScene');
    await g.advance(1);
    const play = findAll(await g.tree(), (n) => isType(n, 'ImageButton') && n.name === 'btnPlay')[0];
    const [x, y] = centre(play);
    const frames = await g.page.evaluate(() => Module.apFrames);
    await g.page.touchscreen.tap(x, 750 - y);
    await g.page.waitForFunction((f) => Module.apFrames > f + 3, { polling: 50 }, frames);
    await g.advance(1.5);
    await g.waitFor('SelectionScene');
    assert.deepEqual(g.log.errors, [], 'console errors');
  },

  // One Easy and one Normal puzzle solved; the celebration starts in each.
  async puzzles(browser, server) {
    const g = await start(browser, server);
    await g.advance(4);
    await g.homeToLevel(0);
    await g.solveEasy();
    await g.celebrationStarts('EasyMode');
    await g.advance(8);
    // The browser's back button is the Back key: it leaves the puzzle for the home scene.
    const frames = await g.page.evaluate(() => { history.back(); return Module.apFrames; });
    await g.page.waitForFunction((f) => Module.apFrames > f + 2, { polling: 50 }, frames);
    await g.advance(2);

    await g.homeToLevel(1);
    await g.solveNormal();
    await g.celebrationStarts('MainScene');
    assert.deepEqual(g.log.errors, [], 'console errors');
  },

  // Music switched off on the home scene stays off after a reload (IndexedDB under /data).
  async storage(browser, server) {
    const g = await start(browser, server);
    await g.waitFor('HomeScene');
    await g.advance(1);
    assert.equal((await g.prefs()).bMusic, true, 'music starts on');
    for (const tag of [12, 4, 8]) {
      await g.tapFirst((n) => n.tag === tag && n.visible && isType(n, 'Sprite'));
      await g.advance(1);
    }
    assert.equal((await g.prefs()).bMusic, false, 'the toggle did not switch music off');
    await g.page.waitForFunction(() => Module.apSyncs > 0 && Module.apStorageIdle, { polling: 100 });
    await g.page.reload({ waitUntil: 'load' });
    await waitForGame(g.page);
    await g.waitFor('HomeScene');
    assert.equal((await g.prefs()).bMusic, false, 'music came back on after the reload');
    assert.deepEqual(g.log.errors, [], 'console errors');
  },

  // Storage refused (a browser without IndexedDB, one whose IndexedDB refuses the page): the
  // game plays, the setting lasts for the session, the console says why. Each in a browser
  // context of its own.
  async nostorage(browser, server) {
    const ways = [
      { what: 'no IndexedDB', said: 'storage: this browser gives no IndexedDB',
        prepare: () => Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true }) },
      { what: 'IndexedDB refuses', said: 'storage: IndexedDB refused',
        prepare: () => { IDBFactory.prototype.open = () => { throw new DOMException('refused by the test', 'SecurityError'); }; } },
    ];
    for (const w of ways) {
      const context = await browser.createBrowserContext();
      try {
        const { page, log } = await openPage(context, server.url + '?automation&lang=en&seed=1', undefined,
                                             (p) => p.evaluateOnNewDocument(w.prepare));
        await waitForGame(page);
        const g = new Game(page, log);
        await g.waitFor('HomeScene');
        assert.ok(await g.waitForLog(w.said), w.what + ': no console line about storage');
        assert.deepEqual(g.log.errors, [], w.what + ': console errors');
      } finally {
        await context.close();
      }
    }
  },

  // No WebGL (the browser gives no WebGL context): a readable message instead of a blank canvas.
  async nowebgl(browser, server) {
    const { page } = await openPage(browser, server.url, undefined, (p) => p.evaluateOnNewDocument(() => {
      const get = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
        return /webgl/i.test(type) ? null : get.call(this, type, ...rest);
      };
    }));
    const text = await page.$eval('#error', (e) => (e.hidden ? '' : e.textContent));
    assert.match(text, /WebGL/);
  },

  // The first package fails to download: a readable message on the page.
  async assetmissing(browser) {
    const server = await serve({ fail: [/^packages\/first-/] });
    try {
      const { page, log } = await openPage(browser, server.url + '?automation&lang=en');
      await page.waitForFunction(() => !document.getElementById('error').hidden, { polling: 100 });
      const text = await page.$eval('#error', (e) => e.textContent);
      assert.match(text, /download|stopped/i);
      assert.ok(log.all.length > 0);
    } finally {
      await server.close();
    }
  },

  // A mode's package fails to download: said on the console, the tap on that mode leads back
  // to the level selection instead of a puzzle without its pictures, and the other modes play.
  async packagemissing(browser) {
    const server = await serve({ fail: [/^packages\/normal-/] });
    try {
      const g = await start(browser, server);
      assert.ok(await g.waitForLog('the package normal could not be downloaded'), 'not logged');
      await g.homeToLevel(1);
      await g.waitFor('SelectionScene');
      assert.ok(await g.waitForLog('back to the menus'), 'no word of going back to the menus');
      assert.ok(!findNode(await g.tree(), (n) => isType(n, 'MainScene')), 'a Normal puzzle opened without its package');
      await g.advance(2);
      await g.tapFirst((n) => isType(n, 'RadioButton') && n.tag === 0);
      await g.advance(2);
      await g.solveEasy();
      await g.celebrationStarts('EasyMode');
      assert.deepEqual(g.log.errors.filter((e) => !/Failed to load resource/.test(e)), [], 'console errors');
    } finally {
      await server.close();
    }
  },

  // The packages: the home scene comes with the first two packages alone; a tap on Normal while its
  // package is still coming waits on the loading picture, then opens the puzzle; Normal fetches
  // what it draws from and nothing of the other modes, and the puzzle plays to its celebration.
  async packages(browser) {
    const normal = ['first', 'home', 'selection', 'font-home-latin', 'font-color-latin', 'voice-english', 'normal'];
    let open = new Set(['first', 'home']);
    const server = await serve({ hold: (name) => packageName(name) !== null && !open.has(packageName(name)) });
    const served = () => server.stats.files.map(packageName).filter(Boolean);
    try {
      const { page, log } = await openPage(browser, server.url + '?automation&lang=en&seed=1');
      await page.waitForFunction(() => window.Module && window.Module.apFrames > 2 && window.apRequest, { polling: 100 });
      const g = new Game(page, log);
      await g.waitFor('HomeScene');
      assert.deepEqual(served(), ['first', 'home'], 'the home scene came with more than its packages');
      assert.equal(await page.evaluate(() => Module.apAssetsComplete), false);

      open = new Set(normal.filter((p) => p !== 'normal'));
      server.release();
      await g.homeToLevel(1);
      await g.advance(2);
      const waiting = await g.tree();
      assert.ok(findNode(waiting, (n) => isType(n, 'PackageWait')), 'no waiting scene while the Normal package is out');
      assert.ok(!findNode(waiting, (n) => isType(n, 'MainScene')), 'the Normal puzzle opened without its package');

      open.add('normal');
      server.release();
      await g.solveNormal();
      await g.celebrationStarts('MainScene');
      const got = new Set(served());
      for (const p of got) assert.ok(normal.includes(p), p + ' was fetched for a Normal puzzle');
      for (const p of normal) assert.ok(got.has(p), p + ' was not fetched');
      assert.deepEqual(g.log.errors, [], 'console errors');
    } finally {
      await server.close();
    }
  },

  // The engine's HTTP client over the browser's fetch: answers from the frame loop's poll, the
  // status checked, the size cap kept, non-web addresses refused before any traffic.
  async http(browser, server) {
    const g = await start(browser, server);
    const size = fs.statSync(path.join(siteDir, 'shell.js')).size;
    const table = [
      { url: server.url + 'shell.js', max: 0, ok: true, code: 200, bytes: size },
      { url: server.url + 'no-such-file', max: 0, ok: false, code: 404, error: /HTTP status 404/ },
      { url: server.url + 'packages.json', max: 1000, ok: false, error: /larger than 1000 bytes/ },
      { url: 'ftp://127.0.0.1/x', max: 0, ok: false, code: 0, error: /only http/ },
      { url: 'https://publisher.example.invalid/x', max: 0, ok: false, code: 0, error: /never resolves/ },
    ];
    for (const c of table) {
      // The answer comes from a poll in a later frame, never from inside the send.
      const [id, early] = await g.page.evaluate((u, m) => {
        const id = Module.ccall('ap_web_http_get', 'number', ['string', 'number'], [u, m]);
        return [id, (Module.apHttpAnswers || []).length];
      }, c.url, c.max);
      assert.ok(id > 0, c.url + ': not sent');
      assert.equal(early, 0, c.url + ': answered inside the send');
      await g.page.waitForFunction(() => (Module.apHttpAnswers || []).length > 0, { polling: 50, timeout: 60000 })
        .catch((e) => { throw new Error(c.url + ': no answer (' + e.message + ')'); });
      const a = await g.page.evaluate(() => Module.apHttpAnswers.shift());
      assert.equal(a.succeeded, c.ok, c.url + ': ' + JSON.stringify(a));
      if (c.code !== undefined) assert.equal(a.code, c.code, c.url + ': ' + JSON.stringify(a));
      if (c.bytes !== undefined) assert.equal(a.bytes, c.bytes, c.url);
      if (c.error) assert.match(a.error, c.error, c.url);
      if (!c.ok) assert.equal(a.bytes, 0, c.url + ': a failed answer has a body');
    }
  },

  // The browser's viewport changing shape during a Normal celebration: the scene keeps its
  // 1334 x 750 shape, drawn whole and centred with black bands; upright, the turn-the-device card
  // fills the page and the game waits; landscape again, it goes on; the next scene fills the page.
  async shape(browser, server) {
    const g = await start(browser, server);
    await g.advance(4);
    await g.homeToLevel(1);
    await g.solveNormal();
    await g.celebrationStarts('MainScene');
    // The frame loop takes the page's size: wait until the game has it.
    const resize = async (width, height) => {
      await g.page.setViewport({ width, height, deviceScaleFactor: 1 });
      for (let i = 0; i < 200; i++) {
        const s = await g.ask({ op: 'screen' });
        if (s.frame[0] === width && s.frame[1] === height) return s;
        await new Promise((r) => setTimeout(r, 25));
      }
      throw new Error(`the game never took the page's ${width}x${height}`);
    };
    // Where the page's frame is not black: [x0, y0, x1, y1) (decoded by the browser). Each frame
    // looked at is kept in build-web/shots/shape-<name>.png.
    const out = process.env.AP_WEB_SHOTS || path.join(repoRoot, 'build-web/shots');
    fs.mkdirSync(out, { recursive: true });
    const litBox = async (name) => {
      const shot = await g.page.screenshot({ encoding: 'base64' });
      fs.writeFileSync(path.join(out, `shape-${name}.png`), Buffer.from(shot, 'base64'));
      const png = 'data:image/png;base64,' + shot;
      return g.page.evaluate(async (src) => {
        const img = await new Promise((ok, bad) => {
          const i = new Image();
          i.onload = () => ok(i);
          i.onerror = () => bad(new Error('cannot decode'));
          i.src = src;
        });
        const c = document.createElement('canvas');
        c.width = img.width; c.height = img.height;
        const ctx = c.getContext('2d');
        ctx.drawImage(img, 0, 0);
        const d = ctx.getImageData(0, 0, c.width, c.height).data;
        let x0 = c.width, y0 = c.height, x1 = 0, y1 = 0;
        for (let y = 0; y < c.height; y++)
          for (let x = 0; x < c.width; x++) {
            const k = (y * c.width + x) * 4;
            if (d[k] + d[k + 1] + d[k + 2] > 30) {
              x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x + 1); y1 = Math.max(y1, y + 1);
            }
          }
        return { box: [x0, y0, x1, y1], corner: [d[20], d[21], d[22]], size: [c.width, c.height] };
      }, png);
    };
    for (const [w, h] of [[1334, 616], [1334, 1000]]) {
      const s = await resize(w, h);
      assert.deepEqual(s.shown, [1334, 750], `${w}x${h}: the celebration was laid out again`);
      const [dx, dy, dw, dh] = s.drawn;
      assert.ok(Math.abs(dw / dh - 1334 / 750) < 0.01, `${w}x${h}: drawn ${s.drawn}`);
      assert.ok(Math.abs(dx - (w - dx - dw)) < 1 && Math.abs(dy - (h - dy - dh)) < 1, `${w}x${h}: not centred ${s.drawn}`);
      await g.advance(0.1);
      const { box } = await litBox(`celebration-${w}x${h}`);
      const want = [dx, dy, dx + dw, dy + dh].map(Math.round);
      assert.ok(box.every((v, i) => Math.abs(v - want[i]) <= 2), `${w}x${h}: lit ${box}, the scene's area ${want}`);
    }
    // Upright: the card, the game paused under it.
    const upright = await resize(600, 1000);
    assert.equal(upright.cover, true, 'no card on an upright page');
    const answer = await g.ask({ op: 'tree' });
    const text = findAll(answer.cover, (n) => n.name === 'turnText')[0];
    assert.equal(text && text.text, 'Turn me sideways to play');
    await g.advance(0.1);
    const card = await litBox('upright-600x1000');
    assert.deepEqual(card.box, [0, 0, 600, 1000], 'the card does not fill the page');
    assert.ok(Math.abs(card.corner[2] - 238) <= 8, `the card's sky is not in the corner: ${card.corner}`);
    const before = JSON.stringify(await g.tree());
    await g.advance(2);
    assert.equal(JSON.stringify(await g.tree()), before, 'the scene moved under the card');
    // Landscape again at 19.5:9: it goes on where it was; the next scene has the new shape.
    const back = await resize(1334, 616);
    assert.equal(back.cover, false);
    await g.advance(1);
    assert.notEqual(JSON.stringify(await g.tree()), before, 'still paused');
    for (let t = 0; t < 30 && findNode(await g.tree(), (n) => isType(n, 'BallEndGame')); t += 0.5) await g.advance(0.5);
    // Real mouse clicks through the letterbox: one in a band reaches nothing, one on the home
    // button where the letterboxed scene shows it leaves the puzzle.
    const s = await g.ask({ op: 'screen' });
    const toPage = ([x, y]) => [s.drawn[0] + x * s.drawn[2] / s.shown[0], s.drawn[1] + (s.shown[1] - y) * s.drawn[3] / s.shown[1]];
    const click = async (x, y) => {
      const frames = await g.page.evaluate(() => Module.apFrames);
      await g.page.mouse.click(x, y, { delay: 30 });
      await g.page.waitForFunction((f) => Module.apFrames > f + 2, { polling: 20 }, frames);
    };
    await g.ask({ op: 'audio' });
    await click(s.drawn[0] / 2, 300);
    assert.ok(!(await g.ask({ op: 'audio' })).calls.some((c) => c.kind === 'play'), 'a click in the band played a sound');
    assert.ok(findNode(await g.tree(), (n) => isType(n, 'MainScene')), 'a click in the band left the puzzle');
    const home = findAll(await g.tree(), (n) => isType(n, 'MenuImageItem'))[0];
    const [hx, hy] = toPage(centre(home));
    assert.ok(hx > s.drawn[0] && hx < s.drawn[0] + s.drawn[2], `the home button at ${hx} is not in the scene's area`);
    await click(hx, hy);
    await g.advance(1);
    const selection = await g.waitFor('SelectionScene');
    assert.ok(Math.abs(selection.box[3] - 616) < 0.5, `the next scene is laid out ${selection.box}`);
    await g.advance(0.5);
    assert.deepEqual((await litBox('selection-1334x616')).box, [0, 0, 1334, 616],
                     'the next scene does not fill the page');
    assert.deepEqual(g.log.errors, [], 'console errors');
  },

  // The home scene at three aspects, compared with the desktop program's screenshots.
  async screenshots(browser, server) {
    const out = process.env.AP_WEB_SHOTS || path.join(repoRoot, 'build-web/shots');
    fs.mkdirSync(out, { recursive: true });
    const desktop = path.join(repoRoot, 'build/bin/animal-puzzle');
    const { compare } = await import('./compare.mjs');
    for (const h of [616, 750, 1000]) {
      const g = await start(browser, server, '', { width: 1334, height: h });
      await g.waitFor('HomeScene');
      // The desktop frame is taken at the same game time, so most animation matches too.
      const { time } = await g.advance(4);
      const web = path.join(out, `web-home-1334x${h}.png`);
      // The desktop program does not replace a screenshot: the last run's go first.
      for (const f of [web, path.join(out, `desktop-home-1334x${h}.png`)]) fs.rmSync(f, { force: true });
      await g.page.screenshot({ path: web });
      await g.page.close();
      const native = path.join(out, `desktop-home-1334x${h}.png`);
      const { execFileSync } = await import('node:child_process');
      // A data folder of its own: the user's and other tests' stay untouched.
      const data = fs.mkdtempSync(path.join(os.tmpdir(), 'ap-web-shot-'));
      execFileSync(desktop, ['--headless', '--size', `1334x${h}`, '--seed', '1', '--lang', 'en', '--data', data,
                             '--screenshot', native, '--after', String(time), '--start', 'home'],
                   { env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' }, stdio: 'ignore' });
      fs.rmSync(data, { recursive: true, force: true });
      const r = await compare(browser, web, native);
      console.log(`1334x${h}: ${r.summary}`);
      assert.ok(r.same, `1334x${h}: the web home scene differs from the desktop's (${r.summary})`);
    }
  },
};

Object.assign(cases, outsideCases);
Object.assign(cases, shapeCases);
Object.assign(cases, appCases);

const name = process.argv[2];
if (!cases[name]) {
  console.error('cases: ' + Object.keys(cases).join(' '));
  process.exit(2);
}
if (process.env.AP_SKIP_WEB === '1') {
  console.log('skipped: AP_SKIP_WEB=1');
  process.exit(77);
}
if (!fs.existsSync(path.join(siteDir, 'animal-puzzle.wasm'))) {
  console.log('skipped: no web build in ' + siteDir + ' (tools/web/build.sh)');
  process.exit(77);
}
const server = await serve();
const browser = await launch();
let code = 0;
try {
  await cases[name](browser, server);
  console.log(`web.${name}: passed`);
} catch (e) {
  console.error(`web.${name}: FAILED: ${e.stack || e}`);
  code = 1;
} finally {
  await closeBrowser(browser);
  await server.close();
}
process.exit(code);
