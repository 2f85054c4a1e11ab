// Benchmark of the browser build (not a test): node tests/web/bench.mjs [runs] [other site].
// Serves build-web/site (and, given a second folder, that site too, side by side: for example
// a copy of build-web/site from before a change) on loopback and reports for each:
// - the program's size (wasm, JS, page);
// - bytes before the first home frame, before a Normal puzzle is on screen after one tap in
//   the level selection, and for the whole site with every mode played: the bytes of every
//   response the page asked for before that moment (Chrome's own count, CDP Network events'
//   encodedDataLength), over a 10 Mbit/s line with 40 ms round trips (DevTools network
//   emulation), so that what the page fetches in the background after that moment is not
//   counted;
// - a first visit (empty cache) over that line with the CPU slowed 4x, and one on loopback
//   as it is: navigation to the first home frame;
// - the frame work (the game's frame, drawing and present, timed in the page) during the
//   Normal puzzle's celebration, unthrottled;
// - a first visit left on the home scene until the service worker is active (its version
//   cached): every byte the server sent, the page's and the worker's (counted by the server),
//   and how much of it were files sent more than once;
// - for this build, a second visit with the network off (from the service worker's cache):
//   navigation to the first home frame.
import fs from 'node:fs';
import path from 'node:path';
import { serve, launch, siteDir, openPage, findNode } from './harness.mjs';
import { Game, findAll, isType, centre } from './game.mjs';

const runs = Number(process.argv[2] || 1);
const sites = [['this build', siteDir]];
if (process.argv[3]) sites.push(['other build', path.resolve(process.argv[3])]);
const mb = (b) => (b / 1e6).toFixed(2) + ' MB';
const LINE = { offline: false, latency: 40, downloadThroughput: 10e6 / 8, uploadThroughput: 10e6 / 8 };

// A fresh page (its own browser context: nothing cached) whose requests are counted.
async function countedPage(browser, url, { cpu = 1, throttle = true } = {}) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1334, height: 750, deviceScaleFactor: 1 });
  const cdp = await page.target().createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  if (throttle) await cdp.send('Network.emulateNetworkConditions', LINE);
  if (cpu > 1) await cdp.send('Emulation.setCPUThrottlingRate', { rate: cpu });
  const requests = new Map();
  cdp.on('Network.requestWillBeSent', (e) => {
    if (!requests.has(e.requestId)) requests.set(e.requestId, { url: e.request.url, at: e.wallTime * 1000, received: 0, done: null });
  });
  cdp.on('Network.dataReceived', (e) => { const r = requests.get(e.requestId); if (r) r.received += e.encodedDataLength; });
  cdp.on('Network.loadingFinished', (e) => { const r = requests.get(e.requestId); if (r) r.done = e.encodedDataLength; });
  // The bytes of the requests made before `wall` (ms since the epoch, the page's clock).
  const bytesBefore = (wall) => [...requests.values()].filter((r) => r.at <= wall)
    .reduce((a, r) => a + (r.done !== null ? r.done : r.received), 0);
  // Each animation frame asks for the scene until the home scene shows.
  await page.evaluateOnNewDocument(() => {
    const poll = () => {
      if (window.apRequest && window.Module.apFrames > 0 &&
          window.apRequest('{"op":"tree"}').includes('"type":"HomeScene"')) {
        window.apHomeAt = performance.now();
        window.apHomeWall = performance.timeOrigin + performance.now();
        return;
      }
      requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
  });
  const log = { all: [], errors: [] };
  page.on('console', (m) => log.all.push(m.text()));
  await page.goto(url, { waitUntil: 'load', timeout: 600000 });
  await page.waitForFunction(() => window.apHomeAt, { timeout: 600000, polling: 50 });
  return { context, page, cdp, bytesBefore, requests, log };
}

const tree = async (page) => JSON.parse(await page.evaluate(() => window.apRequest('{"op":"tree"}'))).scene;
// A real click (design points have y up; the page's y goes down), as a child's tap: the page
// may hold it (a build that waits for its assets before any input).
const tap = (page, [x, y]) => page.mouse.click(x, 750 - y, { delay: 50 });
// Real time passes (the page's own frame loop) until `pred(tree)` holds; the page's wall clock then.
async function until(page, pred, what, limit = 600000) {
  const end = Date.now() + limit;
  for (;;) {
    const t = await tree(page);
    if (pred(t) && !findNode(t, (n) => isType(n, 'TransitionScene'))) {
      return page.evaluate(() => performance.timeOrigin + performance.now());
    }
    if (Date.now() > end) throw new Error('no ' + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Back to the home scene: a puzzle's menu button or the browser's back button, then the level
// selection's home button.
async function toHome(g) {
  for (let i = 0; i < 8; i++) {
    const t = await g.tree();
    if (!findNode(t, (n) => isType(n, 'TransitionScene'))) {
      if (findNode(t, (n) => isType(n, 'HomeScene'))) return;
      const menu = findAll(t, (n) => isType(n, 'MenuImageItem'))[0];
      const home = findNode(t, (n) => isType(n, 'SelectionScene')) &&
        findAll(t, (n) => isType(n, 'ImageButton') && n.name === 'btnPlay')[0];
      if (home) await g.tap(...centre(home));
      else if (menu) await g.tap(...centre(menu));
      else await g.page.evaluate(() => history.back());
    }
    await g.ask({ op: 'ad', action: 'close' }).catch(() => {});
    await g.advance(2);
  }
  throw new Error('no way back to the home scene');
}

// A first visit on loopback until the worker is active: the bytes the server sent in all, and
// those of files it sent more than once (the worker fetching again what the page had).
async function firstVisitBytes(browser, dir) {
  const server = await serve({ dir });
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1334, height: 750, deviceScaleFactor: 1 });
  const started = Date.now();
  await page.goto(server.url + '?automation&lang=en&seed=1', { waitUntil: 'load', timeout: 240000 });
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    return !!(reg && reg.active && reg.active.state === 'activated');
  }, { polling: 200, timeout: 600000 });
  const seconds = (Date.now() - started) / 1000;
  const { bytes, files } = server.stats;
  const again = files.filter((f, i) => files.indexOf(f) !== i)
    .reduce((a, f) => a + fs.statSync(path.join(dir, f)).size, 0);
  await context.close();
  await server.close();
  return { bytes, again, requests: files.length, seconds };
}

async function measure(browser, name, dir) {
  console.error(`${name}: ${dir}`);
  const server = await serve({ dir });
  const url = server.url + '?automation&lang=en&seed=1';
  const out = { name };
  const size = (f) => fs.statSync(path.join(dir, f)).size;
  out.program = ['animal-puzzle.wasm', 'animal-puzzle.js', 'shell.js', 'index.html']
    .concat(fs.existsSync(path.join(dir, 'packages.json')) ? ['packages.json'] : ['first.js', 'later.js'])
    .reduce((a, f) => a + size(f), 0);
  out.wasm = size('animal-puzzle.wasm');

  // First visits: to the home frame with the CPU slowed 4x.
  out.homeTimes = [];
  for (let i = 0; i < runs; i++) {
    const v = await countedPage(browser, url, { cpu: 4 });
    out.homeTimes.push(await v.page.evaluate(() => window.apHomeAt));
    await v.context.close();
  }
  out.fastTimes = [];
  for (let i = 0; i < runs; i++) {
    const v = await countedPage(browser, url, { throttle: false });
    out.fastTimes.push(await v.page.evaluate(() => window.apHomeAt));
    await v.context.close();
  }

  // Bytes: home, then one tap on play and, once the level selection shows, one on Normal.
  const v = await countedPage(browser, url);
  out.homeBytes = v.bytesBefore(await v.page.evaluate(() => window.apHomeWall));
  const play = findAll(await tree(v.page), (n) => isType(n, 'ImageButton') && n.name === 'btnPlay')[0];
  await tap(v.page, centre(play));
  await until(v.page, (t) => findNode(t, (n) => isType(n, 'SelectionScene')), 'level selection');
  await new Promise((r) => setTimeout(r, 2500));  // the level strip slides in
  const normal = findAll(await tree(v.page), (n) => isType(n, 'RadioButton') && n.tag === 1)[0];
  await tap(v.page, centre(normal));
  const normalAt = await until(v.page, (t) => findNode(t, (n) => isType(n, 'MainScene')), 'Normal puzzle');
  out.normalBytes = v.bytesBefore(normalAt);
  out.normalSeconds = (normalAt - (await v.page.evaluate(() => performance.timeOrigin))) / 1000;

  // Every mode played (unthrottled from here): an Easy and a Normal puzzle to their
  // celebrations, the Hard and the Hardest puzzle opened from the animal list, and whatever the
  // page fetches on its own until it has nothing left to fetch.
  await v.cdp.send('Network.emulateNetworkConditions', { ...LINE, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  const g = new Game(v.page, v.log);
  try {
    // A child takes longer over a puzzle than the protocol: what the page fetches meanwhile
    // (the celebration) is in before the puzzle is solved.
    await v.page.waitForFunction(() => window.Module.apAssetsComplete, { timeout: 600000, polling: 100 });
    await g.solveNormal();
    await g.celebrationStarts('MainScene');
    await toHome(g);
    await g.homeToLevel(0);
    await g.solveEasy();
    await g.celebrationStarts('EasyMode');
    await toHome(g);
    for (const level of [2, 3]) {
      await g.homeToLevel(level);
      await g.waitFor('ListAnimalScene');
      await g.advance(2);
      await g.tapFirst((n) => isType(n, 'RadioButton') && n.tag === 1);
      await g.advance(2);
      await g.waitFor('HardMode');
      await g.advance(2);
      await toHome(g);
    }
  } catch (e) {
    out.playNote = `not every mode played (${e.message})`;
  }
  await v.page.waitForFunction(() => window.Module.apAssetsComplete, { timeout: 600000, polling: 100 });
  await new Promise((r) => setTimeout(r, 1000));
  out.siteBytes = v.bytesBefore(Date.now() + 1e6);
  out.requests = v.requests.size;
  await v.context.close();

  // The busiest celebration: the Normal puzzle's, sampled over three seconds of real frames.
  const { page, log } = await openPage(browser, url);
  await page.waitForFunction(() => window.Module && window.Module.apAssetsComplete && window.apRequest, { timeout: 600000 });
  const c = new Game(page, log);
  await c.advance(4);
  await c.homeToLevel(1);
  await c.solveNormal();
  await c.celebrationStarts('MainScene');
  const work = await page.evaluate(() => new Promise((done) => {
    const samples = [];
    let last = -1;
    const end = performance.now() + 3000;
    const tick = () => {
      if (Module.apFrames !== last) { samples.push(Module.apFrameWork); last = Module.apFrames; }
      if (performance.now() < end) requestAnimationFrame(tick); else done(samples);
    };
    requestAnimationFrame(tick);
  }));
  await page.close();
  work.sort((a, b) => a - b);
  out.work = (p) => work[Math.min(work.length - 1, Math.floor(work.length * p))].toFixed(2);
  out.frames = work.length;
  await server.close();
  out.firstVisit = await firstVisitBytes(browser, dir);
  return out;
}

// Second visits with the network off: one first visit fills the service worker's cache, then
// each reload (offline) is timed from navigation to the first home frame (window.apHomeAt, set
// by an animation frame that asks for the scene). Seconds, sorted.
function markHome() {
  const poll = () => {
    if (window.apRequest && window.Module.apFrames > 0 &&
        window.apRequest('{"op":"tree"}').includes('"type":"HomeScene"')) {
      window.apHomeAt = performance.now();
      return;
    }
    requestAnimationFrame(poll);
  };
  requestAnimationFrame(poll);
}

async function offlineHome(browser, runs) {
  const server = await serve();
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 1334, height: 750 });
  await page.evaluateOnNewDocument(markHome);
  await page.goto(server.url + '?automation&lang=en', { waitUntil: 'load', timeout: 240000 });
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    return !!(reg && reg.active && reg.active.state === 'activated');
  }, { polling: 200, timeout: 240000 });
  await page.setOfflineMode(true);
  const times = [];
  for (let i = 0; i < runs; i++) {
    await page.reload({ waitUntil: 'load', timeout: 240000 });
    await page.waitForFunction(() => window.apHomeAt, { timeout: 240000, polling: 50 });
    times.push(await page.evaluate(() => window.apHomeAt / 1000));
  }
  await context.close();
  await server.close();
  return times.sort((a, b) => a - b);
}

const browser = await launch();
const results = [];
for (const [name, dir] of sites) results.push(await measure(browser, name, dir));
const offlineTimes = await offlineHome(browser, Math.max(runs, 3));
await browser.close();

for (const r of results) {
  const median = (list) => {
    const t = [...list].sort((a, b) => a - b);
    return `median ${(t[Math.floor(t.length / 2)] / 1000).toFixed(2)} s over ${t.length} runs (${list.map((x) => (x / 1000).toFixed(2)).join(', ')})`;
  };
  console.log(`${r.name}:`);
  console.log(`  program (wasm + js + page): ${mb(r.program)} (wasm ${mb(r.wasm)})`);
  console.log(`  bytes before the first home frame: ${mb(r.homeBytes)}`);
  console.log(`  bytes before a Normal puzzle is on screen after one tap: ${mb(r.normalBytes)} (on screen ${r.normalSeconds.toFixed(1)} s after navigation)`);
  console.log(`  whole site, every mode played: ${mb(r.siteBytes)} in ${r.requests} requests${r.playNote ? '; ' + r.playNote : ''}`);
  console.log(`  first visit, 10 Mbit/s, 40 ms, CPU 4x slower: first home frame after navigation: ${median(r.homeTimes)}`);
  console.log(`  first visit on loopback: first home frame after navigation: ${median(r.fastTimes)}`);
  const fv = r.firstVisit;
  console.log(`  first visit, every byte the site sends (page and worker) until the worker is active: ${mb(fv.bytes)} in ${fv.requests} requests, ${mb(fv.again)} of it files sent again (active ${fv.seconds.toFixed(1)} s after navigation, loopback)`);
  console.log(`  celebration frame work: median ${r.work(0.5)} ms, 95th percentile ${r.work(0.95)} ms, max ${r.work(1)} ms over ${r.frames} frames`);
}
console.log(`this build, second visit, network off: first home frame after navigation: median ${offlineTimes[Math.floor(offlineTimes.length / 2)].toFixed(2)} s over ${offlineTimes.length} runs (${offlineTimes.map((t) => t.toFixed(2)).join(', ')})`);
