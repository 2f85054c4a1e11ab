// Benchmark of the browser build (not a test): node tests/web/bench.mjs [runs]. Serves
// build-web/site on loopback and reports the program's size, the bytes fetched before the first
// home frame, the time from navigation to that frame, the same time on a second visit with the
// network off (from the service worker's cache), and the frame work (the game's frame, drawing
// and present, timed in the page) during the Normal puzzle's celebration.
import fs from 'node:fs';
import path from 'node:path';
import { serve, launch, openPage, siteDir } from './harness.mjs';
import { Game } from './game.mjs';

const runs = Number(process.argv[2] || 3);
const size = (f) => fs.statSync(path.join(siteDir, f)).size;
const program = ['animal-puzzle.wasm', 'animal-puzzle.js', 'shell.js', 'index.html', 'first.js', 'later.js']
  .reduce((a, f) => a + size(f), 0);
const mb = (b) => (b / 1e6).toFixed(2) + ' MB';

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
const homeTimes = [], homeBytes = [];
for (let i = 0; i < runs; i++) {
  const server = await serve();
  const page = await browser.newPage();
  await page.setViewport({ width: 1334, height: 750 });
  // Each animation frame asks for the scene until the home scene shows.
  await page.evaluateOnNewDocument(() => {
    const poll = () => {
      if (window.apRequest && window.Module.apFrames > 0 &&
          window.apRequest('{"op":"tree"}').includes('"type":"HomeScene"')) {
        window.apHomeAt = performance.now();
        return;
      }
      requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
  });
  await page.goto(server.url + '?automation&lang=en', { waitUntil: 'load', timeout: 240000 });
  await page.waitForFunction(() => window.apHomeAt, { timeout: 240000, polling: 50 });
  homeTimes.push(await page.evaluate(() => window.apHomeAt));
  // The later package is fetched from the start of the game on; it is not what home waits on.
  homeBytes.push(server.stats.files.filter((f) => !f.startsWith('later.'))
    .reduce((a, f) => a + size(f), 0));
  await page.close();
  await server.close();
}

const offlineTimes = await offlineHome(browser, runs);

// The busiest celebration: the Normal puzzle's, sampled over three seconds of real frames.
const server = await serve();
const { page, log } = await openPage(browser, server.url + '?automation&lang=en&seed=1');
await page.waitForFunction(() => window.Module && window.Module.apAssetsComplete && window.apRequest, { timeout: 240000 });
const g = new Game(page, log);
await g.advance(4);
await g.homeToLevel(1);
await g.solveNormal();
await g.celebrationStarts('MainScene');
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
work.sort((a, b) => a - b);
const pct = (p) => work[Math.min(work.length - 1, Math.floor(work.length * p))].toFixed(2);
await browser.close();
await server.close();

homeTimes.sort((a, b) => a - b);
console.log(`program (wasm + js + page): ${mb(program)} (wasm ${mb(size('animal-puzzle.wasm'))})`);
console.log(`bytes before the first home frame: ${mb(Math.max(...homeBytes))} (later package ${mb(size('later.data'))} after it)`);
console.log(`first home frame after navigation: median ${(homeTimes[Math.floor(runs / 2)] / 1000).toFixed(2)} s over ${runs} runs (${homeTimes.map((t) => (t / 1000).toFixed(2)).join(', ')})`);
console.log(`second visit, network off, first home frame after navigation: median ${offlineTimes[Math.floor(runs / 2)].toFixed(2)} s over ${runs} runs (${offlineTimes.map((t) => t.toFixed(2)).join(', ')})`);
console.log(`celebration frame work: median ${pct(0.5)} ms, 95th percentile ${pct(0.95)} ms, max ${pct(1)} ms over ${work.length} frames`);
