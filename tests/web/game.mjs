// The game as the browser tests see it: protocol requests and the scene flow, as in the
// desktop end-to-end tests.
import assert from 'node:assert/strict';
import { openPage, request, waitForGame, findNode } from './harness.mjs';

export const isType = (n, t) => n && n.type === t;
export const picture = (n) => n.frame || n.texture || '';
export const centre = (n) => [n.box[0] + n.box[2] / 2, n.box[1] + n.box[3] / 2];
export function findAll(tree, pred, out = []) {
  if (!tree) return out;
  if (pred(tree)) out.push(tree);
  for (const c of tree.children || []) findAll(c, pred, out);
  return out;
}

export class Game {
  constructor(page, log) { this.page = page; this.log = log; }
  async ask(req) {
    const a = await request(this.page, req);
    assert.ok(a.ok, `${JSON.stringify(req)} -> ${JSON.stringify(a)}`);
    return a;
  }
  // Console lines reach the test by their own way: wait for one (at most a minute).
  async waitForLog(text) {
    for (let i = 0; i < 1200 && !this.log.all.some((l) => l.includes(text)); i++)
      await new Promise((r) => setTimeout(r, 50));
    return this.log.all.some((l) => l.includes(text));
  }
  async advance(s) { return this.ask({ op: 'advance', seconds: s }); }
  async tree() { return (await this.ask({ op: 'tree' })).scene; }
  async tap(x, y) { return this.ask({ op: 'tap', x, y }); }
  async drag(from, to) { return this.ask({ op: 'drag', from, to, seconds: 0.5 }); }
  async prefs() { return (await this.ask({ op: 'prefs' })).prefs; }
  async tapFirst(pred) {
    const found = findAll(await this.tree(), pred);
    assert.ok(found.length > 0, 'nothing to tap');
    const [x, y] = centre(found[0]);
    await this.tap(x, y);
  }
  // Waits (closing an interstitial at a pacing point) until a scene of `type` runs alone.
  async waitFor(type, limit = 40) {
    for (let t = 0; t < limit; t += 0.5) {
      const tree = await this.tree();
      if (findNode(tree, (n) => isType(n, type)) && !findNode(tree, (n) => isType(n, 'TransitionScene')))
        return tree;
      await this.ask({ op: 'ad', action: 'close' }).catch(() => {});
      await this.advance(0.5);
    }
    const shown = findAll(await this.tree(), (n) => /Scene|Mode/.test(n.type)).map((n) => n.type);
    throw new Error(`no ${type} (showing ${shown.join(' ')})`);
  }
  async homeToLevel(level) {
    await this.waitFor('HomeScene');
    await this.tapFirst((n) => isType(n, 'ImageButton') && n.name === 'btnPlay');
    await this.advance(1.5);
    await this.waitFor('SelectionScene');
    await this.advance(2.0);
    await this.tapFirst((n) => isType(n, 'RadioButton') && n.tag === level);
    await this.advance(2.0);
  }
  // The Easy puzzle: the piece whose picture matches the shadow goes onto it.
  async solveEasy() {
    await this.waitFor('EasyMode');
    await this.advance(1);
    const tree = await this.tree();
    const shadow = findAll(tree, (n) => isType(n, 'Sprite') && n.tag === 199)[0];
    assert.ok(shadow, 'no shadow in the Easy puzzle');
    const piecePicture = picture(shadow).replace('_sd', '');
    const pieces = findAll(tree, (n) => isType(n, 'Sprite') && picture(n) === piecePicture);
    assert.ok(pieces.length > 0, 'no piece for ' + piecePicture);
    await this.drag(centre(pieces[pieces.length - 1]), centre(shadow));
  }
  // The Normal puzzle: each animal onto the shadow of its name (the shelf closes up after each
  // drop, so the pieces are looked up afresh).
  async solveNormal() {
    await this.waitFor('MainScene');
    await this.advance(1);
    const tree = await this.tree();
    for (const s of findAll(tree, (n) => isType(n, 'Sprite') && picture(n).includes('_sd'))) {
      const now = await this.tree();
      const piece = findAll(now, (n) => isType(n, 'Sprite') && n.name === s.name && !picture(n).includes('_sd'))[0];
      assert.ok(piece, 'no piece named ' + s.name);
      await this.drag(centre(piece), centre(s));
      await this.advance(0.6);
    }
  }
  async celebrationStarts(scene) {
    for (let t = 0; t < 30; t += 0.5) {
      const tree = await this.tree();
      if (findNode(tree, (n) => isType(n, 'BallEndGame'))) return;
      await this.advance(0.5);
    }
    throw new Error(`${scene}: no celebration`);
  }
}

// Opens the game and waits for its loop; `query` is the page's flags.
export async function start(browser, server, query, size) {
  const { page, log } = await openPage(browser, server.url + '?automation&lang=en&seed=1' + (query || ''), size);
  await waitForGame(page);
  return new Game(page, log);
}

