// Every scene on the page at phone, wide and tablet shapes, at device scales 1 and 3, played in
// real time with a finger (touch events through the browser's input, never the automation
// hook), each frame compared with the desktop program's frame of the same scene and shape.
// The page's automation hook only reads the scene tree (where to touch), moves game time on
// over waits and closes a paced ad; the desktop program plays the same steps over its protocol.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { openPage, request, waitForGame, findNode, repoRoot } from './harness.mjs';
import { findAll, isType, picture, centre } from './game.mjs';
import { Cells, differ } from './cells.mjs';

const DESIGN_WIDTH = 1334;

// The steps both sides share: the scene tree and game time through the protocol.
class Side {
  async tree() { return (await this.ask({ op: 'tree' })).scene; }
  async advance(s) { return this.ask({ op: 'advance', seconds: s }); }
  async logLines() { return (await this.ask({ op: 'log' })).lines || []; }
  async tapNode(pred, what) {
    const found = findAll(await this.tree(), pred);
    assert.ok(found.length > 0, `${this.name}: nothing to tap (${what})`);
    await this.tap(centre(found[0]));
  }
  // Until a scene of `type` runs alone (a paced ad closed on the way).
  async waitFor(type, limit = 40) {
    for (let t = 0; t < limit; t += 0.5) {
      const tree = await this.tree();
      if (findNode(tree, (n) => isType(n, type)) && !findNode(tree, (n) => isType(n, 'TransitionScene'))) return;
      await this.ask({ op: 'ad', action: 'close' }, true);
      await this.advance(0.5);
    }
    const shown = findAll(await this.tree(), (n) => /Scene|Mode/.test(n.type)).map((n) => n.type);
    throw new Error(`${this.name}: no ${type} (showing ${shown.join(' ')})`);
  }
}

// The page in headless Chromium as a phone or tablet: touch only, real frames.
export class PageSide extends Side {
  constructor(page, log, width, height, scale) {
    super();
    Object.assign(this, { page, log, width, height, scale, name: `page ${width}x${height}@${scale}` });
  }
  static async open(browser, server, width, height, scale) {
    // Full screen would change the page's shape at the first tap (headless Chromium grants it);
    // each page here is held at the shape it names, as a browser that refuses full screen does.
    const fixedShape = (p) => p.evaluateOnNewDocument(() => {
      Element.prototype.requestFullscreen = () =>
        Promise.reject(new DOMException('the page is held at its shape', 'NotAllowedError'));
    });
    const { page, log } = await openPage(browser, server.url + '?automation&lang=en&seed=1',
                                         { width, height, deviceScaleFactor: scale, isMobile: true, hasTouch: true },
                                         fixedShape);
    await page.bringToFront();
    page.setDefaultTimeout(90000);
    await waitForGame(page);
    return new PageSide(page, log, width, height, scale);
  }
  async ask(req, mayFail = false) {
    const a = await request(this.page, req);
    if (!mayFail) assert.ok(a.ok, `${this.name}: ${JSON.stringify(req)} -> ${JSON.stringify(a)}`);
    return a;
  }
  // Design points (y up) to the page's CSS pixels (y down).
  toPage([x, y]) {
    const k = this.width / DESIGN_WIDTH;
    return [x * k, this.height - y * k];
  }
  async frames(n) {
    const f = await this.page.evaluate(() => Module.apFrames);
    await this.page.waitForFunction((f, n) => Module.apFrames >= f + n, { polling: 'raf' }, f, n);
  }
  async tap(p) {
    const [x, y] = this.toPage(p);
    await this.page.touchscreen.tap(x, y);
    // The events are in the page's queue once dispatched: the next frame takes them.
    await this.frames(1);
  }
  // A finger put down, moved in steps over a few frames and lifted.
  async drag(from, to) {
    const [x0, y0] = this.toPage(from), [x1, y1] = this.toPage(to);
    await this.page.touchscreen.touchStart(x0, y0);
    await this.frames(1);
    const steps = 6;
    for (let i = 1; i <= steps; i++) {
      await this.page.touchscreen.touchMove(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
      if (i % 2 === 0) await this.frames(1);
    }
    await this.page.touchscreen.touchEnd();
    await this.frames(1);
  }
  // What the page shows once it has drawn a few frames of the scene as it stands (the
  // renderer bakes unchanging pieces on the third frame and copies them from the fourth).
  async shot(file) {
    await this.frames(5);
    await this.page.screenshot({ path: file, optimizeForSpeed: true });
  }
}

// The desktop program over its protocol, at the page's size in CSS pixels.
export class ProgramSide extends Side {
  constructor(width, height) {
    super();
    this.name = `desktop ${width}x${height}`;
    this.data = fs.mkdtempSync(path.join(os.tmpdir(), 'ap-web-shapes-'));
    const env = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('SDL_')));
    this.proc = spawn(path.join(repoRoot, 'build/bin/animal-puzzle'),
                      ['--automation', '--size', `${width}x${height}`, '--seed', '1', '--lang', 'en', '--data', this.data],
                      { env: { ...env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' }, stdio: ['pipe', 'pipe', 'ignore'] });
    this.lines = readline.createInterface({ input: this.proc.stdout })[Symbol.asyncIterator]();
    this.exited = new Promise((r) => this.proc.on('exit', r));
  }
  async ask(req, mayFail = false) {
    this.proc.stdin.write(JSON.stringify(req) + '\n');
    const { value, done } = await this.lines.next();
    assert.ok(!done, `${this.name}: the program ended at ${JSON.stringify(req)}`);
    const a = JSON.parse(value);
    if (!mayFail) assert.ok(a.ok, `${this.name}: ${JSON.stringify(req)} -> ${value}`);
    return a;
  }
  async tap([x, y]) { await this.ask({ op: 'tap', x, y }); }
  async drag(from, to) { await this.ask({ op: 'drag', from, to, seconds: 0.3 }); }
  async shot(file) { await this.ask({ op: 'screenshot', path: file, replace: true }); }
  async close() {
    await this.ask({ op: 'quit' }, true).catch(() => {});
    this.proc.stdin.end();
    await this.exited;
    fs.rmSync(this.data, { recursive: true, force: true });
  }
}

const isSprite = (n) => isType(n, 'Sprite');

// Each piece dropped on its own place. `drops.before()` runs before each drag and
// `drops.after(drop)` after it, with the piece, its target and the log lines of the drop.
async function solveNormal(s, drops) {
  const shadows = findAll(await s.tree(), (n) => isSprite(n) && picture(n).includes('_sd'));
  assert.equal(shadows.length, 3, `${s.name}: Normal has ${shadows.length} shadows`);
  for (const shadow of shadows) {
    const piece = findAll(await s.tree(), (n) => isSprite(n) && n.name === shadow.name && !picture(n).includes('_sd'))[0];
    assert.ok(piece, `${s.name}: no piece named ${shadow.name}`);
    await s.logLines();
    await drops.before();
    await s.drag(centre(piece), centre(shadow));
    await drops.after({ side: s, kind: 'Normal', target: shadow.box, lines: await s.logLines() });
    await s.advance(0.6);
  }
}

async function solveHard(s, drops) {
  const tree = await s.tree();
  const layer = findAll(tree, (n) => isType(n, 'HardMode'))[0];
  assert.ok(layer, `${s.name}: no HardMode layer`);
  const markers = layer.children.filter((c) => picture(c) === 'know.png');
  const pic = layer.children.filter((c) => isType(c, 'Node') && findAll(c, (n) => isSprite(n) && n.name === 'silhouette').length)[0];
  assert.ok(pic, `${s.name}: no cut picture`);
  const pieces = pic.children.filter((c) => (c.name || '').startsWith('piece')).sort((a, b) => a.tag - b.tag);
  assert.ok(pieces.length >= 4, `${s.name}: ${pieces.length} pieces`);
  for (let i = 0; i < pieces.length; i++) {
    const m = centre(markers[i]);
    const target = [pic.box[0] + m[0], pic.box[1] + m[1]];
    await s.logLines();
    await drops.before();
    await s.drag(centre(pieces[i]), target);
    // The piece's box where it lands: its own size around the place.
    const [w, h] = [pieces[i].box[2], pieces[i].box[3]];
    await drops.after({ side: s, kind: 'Hard', target: [target[0] - w / 2, target[1] - h / 2, w, h],
                        lines: await s.logLines() });
    await s.advance(0.6);
  }
}

async function solveEasy(s) {
  const tree = await s.tree();
  const shadow = findAll(tree, (n) => isSprite(n) && n.tag === 199)[0];
  assert.ok(shadow, `${s.name}: no shadow in Easy`);
  const want = picture(shadow).replace('_sd', '');
  const pieces = findAll(tree, (n) => isSprite(n) && picture(n) === want);
  assert.ok(pieces.length > 0, `${s.name}: no piece ${want}`);
  await s.drag(centre(pieces[pieces.length - 1]), centre(shadow));
}

const playButton = (n) => isType(n, 'ImageButton') && n.name === 'btnPlay';
const homeItem = (n) => isType(n, 'MenuImageItem');
const level = (tag) => (n) => isType(n, 'RadioButton') && n.tag === tag;

// The scenes in the order a child meets them; `shot(name)` takes each. Both sides play these
// steps, so the game is in the same scene, at nearly the same time, at every shot.
export async function playEveryScene(s, shot, drops) {
  await s.waitFor('HomeScene');
  await s.advance(4);
  await shot('home');
  const settingButton = (n) => isSprite(n) && n.tag === 12 && n.visible;
  await s.tapNode(settingButton, 'settings');
  await s.advance(1);
  await shot('settings');
  await s.tapNode(settingButton, 'settings');
  await s.advance(1);
  // The panel turns its pages by itself, in game time and, on the page, in real time too: the
  // game shown in the middle is tapped, again if the page was turning under the finger.
  const gateKey = (n) => n.name === 'gateClose';
  for (let tries = 0; tries < 3 && !findNode(await s.tree(), gateKey); tries++) {
    const tree = await s.tree();
    const pages = findNode(tree, (n) => isType(n, 'PageView'));
    const games = findAll(tree, (n) => isType(n, 'RadioButton') && n.visible);
    assert.ok(pages && games.length > 0, `${s.name}: no game in the more-games panel`);
    const middle = (n) => Math.abs(centre(n)[0] - centre(pages)[0]);
    await s.tap(centre(games.sort((a, b) => middle(a) - middle(b))[0]));
    await s.advance(0.5);
  }
  await shot('gate');
  await s.tapNode((n) => n.name === 'gateClose', 'the gate\'s close key');
  await s.advance(0.5);

  await s.tapNode(playButton, 'play');
  await s.advance(1.5);
  await s.waitFor('SelectionScene');
  await s.advance(2);
  await shot('selection');

  // The celebration's eggs take the touches over the home item while they rise.
  const toSelection = async () => {
    for (let t = 0; t < 30 && findNode(await s.tree(), (n) => isType(n, 'BallEndGame')); t += 0.5) await s.advance(0.5);
    await s.tapNode(homeItem, 'the home item');
    await s.advance(1.5);
    await s.waitFor('SelectionScene');
    await s.advance(2);
  };
  await s.tapNode(level(0), 'Easy');
  await s.advance(2);
  await s.waitFor('EasyMode');
  await s.advance(1);
  await shot('easy');
  await solveEasy(s);
  await s.advance(3);
  await shot('easy_won');
  await toSelection();

  await s.tapNode(level(1), 'Normal');
  await s.advance(2);
  await s.waitFor('MainScene');
  await s.advance(1);
  await shot('normal');
  await solveNormal(s, drops);
  await s.advance(3);
  await shot('normal_won');
  await toSelection();

  for (const [tag, name] of [[2, 'hard'], [3, 'hardest']]) {
    await s.tapNode(level(tag), name);
    await s.advance(2);
    await s.waitFor('ListAnimalScene');
    await s.advance(1);
    if (name === 'hard') await shot('list');
    await s.tapNode((n) => isType(n, 'RadioButton') && n.tag === 1, 'an animal of the list');
    await s.advance(2);
    await s.waitFor('HardMode');
    await s.advance(4);
    await shot(name);
    await solveHard(s, drops);
    await s.advance(2);
    await shot(name + '_won');
    if (name === 'hard') await toSelection();
  }
}

// A drop the game took: the log counts the placement (Normal's "win : N", Hard's
// "______check:  N"), every time.
function checkPlacement({ side, kind, lines }) {
  const placed = kind === 'Normal' ? /^win : \d+/ : /^______check: +\d+/;
  assert.ok(lines.some((l) => placed.test(l)),
            `${side.name}: a finger's drop on its place did not place the ${kind} piece (log: ${lines.slice(-6).join(' | ')})`);
}

// A frame differs from the desktop's by the animation between them (the page's frames come in
// real time): most cells still match. The same seed deals the same animals on both, but a
// celebration's eggs and bubbles rise by physics stepped in real time, elsewhere.
const SAME_SCENE = 0.2;
const SAME_CELEBRATION = 0.35;
// Scenes of one family look alike (a popup over its scene, a puzzle and its celebration, Hard
// and Hardest); the desktop's frames of scenes of two families differ in more cells than
// this, or the later one is a stale picture of the earlier.
const FAMILY = { home: 'home', settings: 'home', gate: 'gate', selection: 'selection', easy: 'easy',
                 easy_won: 'easy', normal: 'normal', normal_won: 'normal', list: 'list', hard: 'hard',
                 hard_won: 'hard', hardest: 'hard', hardest_won: 'hard' };
const UNLIKE = 0.2;

// The animals a puzzle dealt: Easy's shadow, Normal's three shadows in order.
async function dealt(side, name) {
  const shadows = findAll(await side.tree(), (n) => isSprite(n) && (n.tag === 199 || picture(n).includes('Animal_sd/')));
  return name + ': ' + shadows.map(picture).join(' ');
}

export async function everyScene(browser, server, width, height, scales) {
  const out = path.join(process.env.AP_WEB_SHOTS || path.join(repoRoot, 'build-web/shots'), 'shapes');
  fs.mkdirSync(out, { recursive: true });
  const shape = `${width}x${height}`;
  const cells = await Cells.open(browser);
  const order = [];
  const refs = {};
  const deals = { desktop: [] };
  const program = new ProgramSide(width, height);
  const noDrops = { before: async () => {}, after: async (d) => checkPlacement(d) };
  const desktop = playEveryScene(program, async (name) => {
    const file = path.join(out, `desktop-${name}-${shape}.png`);
    await program.shot(file);
    refs[name] = await cells.grid(file);
    order.push(name);
    if (name === 'easy' || name === 'normal') deals.desktop.push(await dealt(program, name));
  }, noDrops).finally(() => program.close());
  desktop.catch(() => {});  // awaited below, after the pages
  try {
    const pages = {};
    for (const scale of scales) {
      const side = await PageSide.open(browser, server, width, height, scale);
      const shots = {};
      // The first drop of each kind is also looked at: where the piece lands changes.
      const seen = new Set();
      let before = null;
      const drops = {
        before: async () => {
          before = null;
          if (seen.size === 2) return;
          const file = path.join(out, `web-drop-${shape}@${scale}.png`);
          await side.shot(file);
          before = await cells.grid(file);
        },
        after: async (d) => {
          checkPlacement(d);
          if (!before || seen.has(d.kind)) return;
          seen.add(d.kind);
          const file = path.join(out, `web-drop-${d.kind}-${shape}@${scale}.png`);
          await side.shot(file);
          const visible = 1334 * height / width;
          const [x, y, w, h] = d.target;
          const region = { x0: x / 1334, x1: (x + w) / 1334, y0: (visible - y - h) / visible, y1: (visible - y) / visible };
          const changed = differ(before, await cells.grid(file), region);
          assert.ok(changed > 0.2, `${side.name}: a ${d.kind} piece placed by a finger does not show where it landed ` +
                    `(${(changed * 100).toFixed(0)}% of the cells there changed; ${file})`);
        },
      };
      deals[scale] = [];
      await playEveryScene(side, async (name) => {
        const file = path.join(out, `web-${name}-${shape}@${scale}.png`);
        await side.shot(file);
        shots[name] = await cells.grid(file);
        if (name === 'easy' || name === 'normal') deals[scale].push(await dealt(side, name));
      }, drops);
      assert.deepEqual(side.log.errors, [], `${side.name}: console errors`);
      await side.page.close();
      pages[scale] = shots;
    }
    await desktop;
    for (const scale of scales)
      assert.deepEqual(deals[scale], deals.desktop, `${shape}@${scale}: the page dealt other animals than the desktop with the same seed`);

    const failures = [];
    const pct = (x) => `${(x * 100).toFixed(1)}%`;
    const unlike = (a, b) => FAMILY[a] !== FAMILY[b];
    // The desktop's own frames: none a stale picture of an earlier scene.
    for (let i = 0; i < order.length; i++) {
      for (let j = 0; j < i; j++) {
        const d = differ(refs[order[i]], refs[order[j]]);
        if (unlike(order[i], order[j]) && d < UNLIKE)
          failures.push(`desktop ${shape}: ${order[i]} differs from ${order[j]} in only ${pct(d)} of the cells: a stale frame`);
      }
    }
    for (const [scale, shots] of Object.entries(pages)) {
      for (let i = 0; i < order.length; i++) {
        const name = order[i];
        const own = differ(shots[name], refs[name]);
        const line = [`${shape}@${scale} ${name}: ${pct(own)} of the cells differ from the desktop's`];
        let bad = own > (name.endsWith('_won') ? SAME_CELEBRATION : SAME_SCENE);
        for (let j = 0; j < i; j++) {
          const other = order[j];
          const closer = differ(shots[name], refs[other]);
          if (unlike(name, other) && closer <= own) {
            line.push(`closer to the desktop's ${other} (${pct(closer)}): a stale frame`);
            bad = true;
          }
        }
        console.log(line.join('; '));
        if (bad) failures.push(line.join('; '));
      }
    }
    assert.deepEqual(failures, [], `frames not the scene they should be (in ${out})`);
  } finally {
    await desktop.catch(() => {});
    await cells.close();
  }
}

// The cases of tests/web/run.mjs: one shape each, one page per device scale.
export const shapeCases = {
  shapes_phone: (browser, server) => everyScene(browser, server, 844, 390, [1, 3]),
  shapes_wide: (browser, server) => everyScene(browser, server, 1334, 750, [1, 3]),
  shapes_tablet: (browser, server) => everyScene(browser, server, 1024, 768, [1, 3]),
};
