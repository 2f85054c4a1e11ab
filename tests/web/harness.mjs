// Shared pieces of the browser tests: a static server for build-web/site, headless Chromium
// through puppeteer-core, and the automation protocol over the page's apRequest().
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
const puppeteer = require(path.join(root, 'tools/web/node_modules/puppeteer-core'));

export const siteDir = process.env.AP_WEB_SITE || path.join(root, 'build-web/site');
export const repoRoot = root;

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.png': 'image/png', '.json': 'application/json',
                '.webmanifest': 'application/manifest+json' };

// The package a site file belongs to ("packages/normal-0123abcd.data" -> "normal"), or null.
export const packageName = (file) => (/^packages\/(.+)-[0-9a-f]{12}\.data$/.exec(file) || [])[1] || null;

// Serves the site (options.dir, else build-web/site; `setDir(d)` serves another folder from
// then on: a new version of the site on the same address); `options.fail` lists file names (or
// regular expressions) answered with 404 (fault tests). `options.hold(name)`: true keeps that
// request unanswered until `server.release()` finds it false. Counts the bytes sent and keeps
// the names asked for and answered, for the tests and the benchmark.
export function serve(options = {}) {
  let dir = options.dir || siteDir;
  const fails = (name) => (options.fail || []).some((f) => (f instanceof RegExp ? f.test(name) : f === name));
  const stats = { bytes: 0, files: [], asked: [] };
  const held = [];
  const answer = (name, res) => {
    const file = path.join(dir, name);
    if (res.destroyed) return;
    if (fails(name) || !file.startsWith(dir) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    const body = fs.readFileSync(file);
    stats.bytes += body.length;
    stats.files.push(name);
    res.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream',
                         'Content-Length': body.length, 'Cache-Control': 'no-store' });
    res.end(body);
  };
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    stats.asked.push(name);
    if (options.hold && options.hold(name)) held.push([name, res]);
    else answer(name, res);
  });
  const release = () => {
    for (let i = held.length - 1; i >= 0; i--) {
      const [name, res] = held[i];
      if (!options.hold(name)) {
        held.splice(i, 1);
        answer(name, res);
      }
    }
  };
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => {
    // Closing drops kept-alive connections too, so it never waits on the browser.
    resolve({ url: `http://127.0.0.1:${server.address().port}/`, stats, release, setDir: (d) => { dir = d; },
              close: () => { server.closeAllConnections(); return new Promise((r) => server.close(r)); } });
  }));
}

export async function launch(extraArgs = []) {
  return puppeteer.launch({
    executablePath: process.env.AP_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    protocolTimeout: 600000,
    args: ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
           '--no-sandbox', '--disable-dev-shm-usage', '--autoplay-policy=user-gesture-required',
           ...extraArgs],
  });
}

// Closes the browser; one that does not finish closing within 20 s is killed (it is ours).
export async function closeBrowser(browser) {
  const closed = browser.close().then(() => true, () => false);
  const done = await Promise.race([closed, new Promise((r) => setTimeout(() => r(false), 20000))]);
  if (!done && browser.process()) browser.process().kill('SIGKILL');
}

// A page with its console kept: every message, and the errors among them. `browser` may be a
// browser context; `prepare(page)` runs before the page loads (a fault test's stand-in for the
// browser it imitates).
export async function openPage(browser, url, size = { width: 1334, height: 750 }, prepare = null) {
  const page = await browser.newPage();
  if (prepare) await prepare(page);
  await page.setViewport({ deviceScaleFactor: 1, ...size });
  const log = { all: [], errors: [] };
  page.on('console', (m) => {
    log.all.push(`${m.type()}: ${m.text()}`);
    if (m.type() === 'error') log.errors.push(m.text());
  });
  page.on('pageerror', (e) => log.errors.push('pageerror: ' + e.message));
  page.on('requestfailed', (r) => log.all.push('requestfailed: ' + r.url()));
  page.setDefaultTimeout(240000);
  await page.goto(url, { waitUntil: 'load', timeout: 240000 });
  return { page, log };
}

// One protocol request; the answer parsed.
export async function request(page, req) {
  const line = await page.evaluate((l) => window.apRequest(l), JSON.stringify(req));
  return JSON.parse(line);
}

// Waits until the game's main loop runs (the page's automation function answers).
export async function waitForGame(page) {
  await page.waitForFunction(() => window.Module && window.Module.apFrames > 2 && window.apRequest &&
                             window.Module.apAssetsComplete,
                             { timeout: 240000, polling: 100 });
}

export function findNode(tree, pred) {
  if (!tree) return null;
  if (pred(tree)) return tree;
  for (const c of tree.children || []) {
    const f = findNode(c, pred);
    if (f) return f;
  }
  return null;
}
