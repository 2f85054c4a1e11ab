// The browser side of the peer comparison (not a test; bench/peers.py runs it):
//
//   node tests/web/peers.mjs bench DIR [runs] [seconds]
//       DIR holds bench_peers' recordings (normal_celebration.apdraw, easy_celebration.apdraw,
//       home.apdraw). For each stretch and run, in turn: the browser game (build-web/site, driven
//       to the stretch through the automation protocol, then left to play in real time), the
//       pixi peer tuned, the pixi peer with pixi's defaults; each in a browser of its own. Over
//       `seconds` of real time: CPU of every process of that browser (/proc) per frame drawn
//       and per second. Prints one line per sample, then medians and ratios.
//   node tests/web/peers.mjs frame RECORDING OUT.ppm [tuned|default]
//       Draws the recording's frames in the pixi peer and writes its last frame (binary PPM).
//
// The pixi page is tests/web/peers/pixi.html with pixi.js from tools/web/node_modules.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { serve, launch, closeBrowser, openPage, waitForGame, repoRoot } from './harness.mjs';
import { Game } from './game.mjs';

const here = path.join(repoRoot, 'tests/web/peers');
const pixiJs = path.join(repoRoot, 'tools/web/node_modules/pixi.js/dist/pixi.min.js');

// The pixi page, its script, pixi.js, the recording and its pictures on loopback.
function servePeer(recording) {
  const head = fs.readFileSync(recording).subarray(0, 1 << 20).toString('latin1');
  const pictures = [...head.matchAll(/^texture (\d+) \d+ \d+ \w+ (.*)$/gm)].map((m) => m[2]);
  const server = http.createServer((req, res) => {
    const name = new URL(req.url, 'http://x').pathname;
    let file = null, type = 'application/octet-stream';
    if (name === '/' || name === '/pixi.html') [file, type] = [path.join(here, 'pixi.html'), 'text/html'];
    else if (name === '/pixi-peer.js') [file, type] = [path.join(here, 'pixi-peer.js'), 'text/javascript'];
    else if (name === '/pixi.min.js') [file, type] = [pixiJs, 'text/javascript'];
    else if (name === '/recording') file = recording;
    else if (/^\/tex\/\d+$/.test(name) && pictures[+name.slice(5)]) {
      file = pictures[+name.slice(5)];
      type = file.endsWith('.png') ? 'image/png' : 'image/jpeg';
    }
    if (!file || !fs.existsSync(file)) { res.writeHead(404); res.end(); return; }
    const body = fs.readFileSync(file);
    res.writeHead(200, { 'Content-Type': type, 'Content-Length': body.length, 'Cache-Control': 'no-store' });
    res.end(body);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}/`,
    close: () => { server.closeAllConnections(); return new Promise((r) => server.close(r)); } })));
}

async function openPeer(browser, recording, mode, frames = 0) {
  const server = await servePeer(recording);
  const extra = process.env.AP_PIXI_QUERY ? '&' + process.env.AP_PIXI_QUERY : '';
  const { page, log } = await openPage(browser, `${server.url}pixi.html?mode=${mode}&frames=${frames}${extra}`);
  await page.waitForFunction(() => window.peer && (window.peer.ready || window.peer.error), { polling: 50 });
  const error = await page.evaluate(() => window.peer.error);
  if (error) throw new Error('pixi peer: ' + error);
  return { page, log, server };
}

// CPU seconds of a process and all its descendants (user + system).
function treeCpu(root) {
  const tick = 100;  // USER_HZ on Linux
  const parent = new Map(), cpu = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const s = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const f = s.slice(s.lastIndexOf(')') + 2).split(' ');
      parent.set(+d, +f[1]);
      cpu.set(+d, (+f[11] + +f[12]) / tick);
    } catch { /* gone */ }
  }
  let total = 0;
  for (const [pid, c] of cpu) {
    for (let p = pid; p > 1; p = parent.get(p) || 0)
      if (p === root) { total += c; break; }
  }
  return total;
}

// CPU per frame and per second of the browser while `frames()` counts its frames.
async function sample(browser, frames, seconds) {
  const pid = browser.process().pid;
  const c0 = treeCpu(pid), f0 = await frames(), t0 = performance.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const c1 = treeCpu(pid), f1 = await frames(), t1 = performance.now();
  const n = f1 - f0, s = (t1 - t0) / 1000;
  return { frames: n, fps: n / s, msPerFrame: n > 0 ? ((c1 - c0) * 1000) / n : NaN, cpuPerSecond: (c1 - c0) / s };
}

async function gameSample(stretch, seconds) {
  const browser = await launch();
  const server = await serve();
  try {
    const { page, log } = await openPage(browser, server.url + '?automation&lang=en&seed=1');
    await waitForGame(page);
    const g = new Game(page, log);
    await g.advance(4);
    if (stretch === 'normal_celebration') {
      await g.homeToLevel(1);
      await g.solveNormal();
      await g.celebrationStarts('MainScene');
    } else if (stretch === 'easy_celebration') {
      await g.homeToLevel(0);
      await g.solveEasy();
      await g.celebrationStarts('EasyMode');
    } else {
      await g.waitFor('HomeScene');
      await g.advance(1);
    }
    return await sample(browser, () => page.evaluate(() => Module.apFrames), seconds);
  } finally {
    await closeBrowser(browser);
    await server.close();
  }
}

async function peerSample(recording, mode, seconds) {
  const browser = await launch();
  let server = null;
  try {
    const p = await openPeer(browser, recording, mode);
    server = p.server;
    await p.page.waitForFunction(() => window.peer.frames > 20, { polling: 50 });
    return await sample(browser, () => p.page.evaluate(() => window.peer.frames), seconds);
  } finally {
    await closeBrowser(browser);
    if (server) await server.close();
  }
}

const median = (a) => { const s = [...a].sort((x, y) => x - y); const n = s.length;
  return n ? (n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2) : NaN; };
const spread = (a) => `${Math.min(...a).toFixed(2)}-${Math.max(...a).toFixed(2)}`;

const [cmd, ...args] = process.argv.slice(2);
if (cmd === 'frame') {
  const [recording, out, mode = 'tuned'] = args;
  const browser = await launch();
  try {
    const total = +fs.readFileSync(recording).subarray(0, 1 << 20).toString('latin1').match(/^frames (\d+)$/m)[1];
    const p = await openPeer(browser, recording, mode, total);
    await p.page.waitForFunction(() => window.peer.done || window.peer.error, { polling: 50 });
    const { w, h, px, errors } = await p.page.evaluate(() => ({ w: peer.width, h: peer.height, px: peer.pixels(), errors: peer.error }));
    if (errors) throw new Error(errors);
    const rgba = Buffer.from(px, 'base64'), rgb = Buffer.alloc(w * h * 3);
    for (let i = 0; i < w * h; i++) rgba.copy(rgb, i * 3, i * 4, i * 4 + 3);
    fs.writeFileSync(out, Buffer.concat([Buffer.from(`P6\n${w} ${h}\n255\n`), rgb]));
    if (p.log.errors.length) console.log('console errors: ' + p.log.errors.join(' | '));
    await p.server.close();
  } finally {
    await closeBrowser(browser);
  }
} else if (cmd === 'sample') {
  // One sample of the pixi page alone: node tests/web/peers.mjs sample RECORDING MODE SECONDS
  const [recording, mode = 'tuned', seconds = 5] = args;
  const s = await peerSample(recording, mode, +seconds);
  console.log(`pixi ${mode}: ${s.frames} frames (${s.fps.toFixed(1)}/s), ${s.msPerFrame.toFixed(2)} ms CPU per frame, ${s.cpuPerSecond.toFixed(3)} CPU s per s`);
} else if (cmd === 'probe') {
  // Per frame of the pixi page over `seconds`: its tree and render time, draw calls, rate.
  const [recording, mode = 'tuned', seconds = 3] = args;
  const browser = await launch();
  try {
    const p = await openPeer(browser, recording, mode);
    await p.page.waitForFunction(() => window.peer.frames > 20, { polling: 50 });
    const read = () => p.page.evaluate(() => ({ f: peer.frames, t: peer.treeMs, r: peer.renderMs, d: peer.drawCalls }));
    const a = await read();
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const b = await read(), n = b.f - a.f;
    console.log(`pixi ${mode}: ${(n / seconds).toFixed(1)} frames/s, per frame: tree ${((b.t - a.t) / n).toFixed(2)} ms, ` +
                `render ${((b.r - a.r) / n).toFixed(2)} ms, ${((b.d - a.d) / n).toFixed(1)} draw calls`);
    await p.server.close();
  } finally {
    await closeBrowser(browser);
  }
} else if (cmd === 'bench') {
  const [dir, runsArg, secondsArg] = args;
  const runs = Number(runsArg || 3), seconds = Number(secondsArg || 5);
  const stretches = ['easy_celebration', 'normal_celebration', 'home'];
  const results = {};
  for (let r = 0; r < runs; r++) {
    for (const st of stretches) {
      const rec = path.join(dir, st + '.apdraw');
      for (const who of ['game', 'tuned', 'default']) {
        const s = who === 'game' ? await gameSample(st, seconds) : await peerSample(rec, who, seconds);
        ((results[st] ||= {})[who] ||= []).push(s);
        console.log(`browser ${st} ${who} run ${r + 1}: ${s.frames} frames (${s.fps.toFixed(1)}/s), ` +
                    `${s.msPerFrame.toFixed(2)} ms CPU per frame, ${s.cpuPerSecond.toFixed(3)} CPU s per s`);
      }
    }
  }
  console.log(`\nBrowser (CPU of every browser process; medians of ${runs} runs, ${seconds} s each, [spread]):`);
  for (const st of stretches) {
    const m = {};
    for (const who of ['game', 'tuned', 'default']) {
      const list = results[st][who];
      m[who] = { frame: median(list.map((s) => s.msPerFrame)), second: median(list.map((s) => s.cpuPerSecond)),
                 fs: spread(list.map((s) => s.msPerFrame)), ss: spread(list.map((s) => s.cpuPerSecond)) };
    }
    if (st === 'home')
      console.log(`  home, CPU s per s of play: game ${m.game.second.toFixed(3)} [${m.game.ss}], pixi tuned ${m.tuned.second.toFixed(3)} [${m.tuned.ss}], default ${m.default.second.toFixed(3)} [${m.default.ss}]; game / tuned ${(m.game.second / m.tuned.second).toFixed(2)}x, game / default ${(m.game.second / m.default.second).toFixed(2)}x`);
    console.log(`  ${st}, CPU ms per frame: game ${m.game.frame.toFixed(2)} [${m.game.fs}], pixi tuned ${m.tuned.frame.toFixed(2)} [${m.tuned.fs}], default ${m.default.frame.toFixed(2)} [${m.default.fs}]; game / tuned ${(m.game.frame / m.tuned.frame).toFixed(2)}x, game / default ${(m.game.frame / m.default.frame).toFixed(2)}x`);
  }
} else {
  console.error('usage: node tests/web/peers.mjs bench DIR [runs] [seconds] | frame RECORDING OUT.ppm [tuned|default]');
  process.exit(2);
}
