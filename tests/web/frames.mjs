// Every scene of the browser build beside another build's (not a test; for a change of the
// packaged pictures): node tests/web/frames.mjs OTHER_SITE [OUT_DIR]. Plays the same seeded run
// in both sites at 1334x750 (the home scene, the level selection, a Normal and an Easy puzzle
// and their celebrations, the animal list, a Hard and a Hardest puzzle), writes each frame into
// OUT_DIR (default build-web/frames/) and compares each pair: the peak signal-to-noise ratio
// over all pixels, and the largest difference of a colour value between the two frames
// averaged over 5x5 pixels.
import fs from 'node:fs';
import path from 'node:path';
import { serve, launch, openPage, waitForGame, findNode, siteDir } from './harness.mjs';
import { Game, isType, findAll, centre } from './game.mjs';

const other = path.resolve(process.argv[2] || '');
const out = path.resolve(process.argv[3] || path.join(siteDir, '..', 'frames'));
if (!process.argv[2] || !fs.existsSync(path.join(other, 'index.html'))) {
  console.error('usage: node tests/web/frames.mjs OTHER_SITE [OUT_DIR]');
  process.exit(2);
}
fs.mkdirSync(out, { recursive: true });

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

async function play(browser, label, dir) {
  const server = await serve({ dir });
  const { page, log } = await openPage(browser, server.url + '?automation&lang=en&seed=1');
  await waitForGame(page);
  const g = new Game(page, log);
  const shots = [];
  const shot = async (name) => {
    const file = `/tmp/${name}.png`;
    await g.ask({ op: 'screenshot', path: file });
    const bytes = await page.evaluate((f) => Array.from(Module.FS.readFile(f)), file);
    const target = path.join(out, `${label}-${name}.png`);
    fs.writeFileSync(target, Buffer.from(bytes));
    shots.push([name, target]);
  };
  await g.waitFor('HomeScene');
  await g.advance(3);
  await shot('home');
  await g.tapFirst((n) => isType(n, 'ImageButton') && n.name === 'btnPlay');
  await g.advance(1.5);
  await g.waitFor('SelectionScene');
  await g.advance(3);
  await shot('selection');
  await g.tapFirst((n) => isType(n, 'RadioButton') && n.tag === 1);
  await g.advance(2);
  await g.waitFor('MainScene');
  await g.advance(2);
  await shot('normal');
  await g.solveNormal();
  await g.celebrationStarts('MainScene');
  await g.advance(1);
  await shot('normal-celebration');
  await toHome(g);
  await g.homeToLevel(0);
  await g.waitFor('EasyMode');
  await g.advance(2);
  await shot('easy');
  await g.solveEasy();
  await g.celebrationStarts('EasyMode');
  await g.advance(1);
  await shot('easy-celebration');
  for (const [level, name] of [[2, 'hard'], [3, 'hardest']]) {
    await toHome(g);
    await g.homeToLevel(level);
    await g.waitFor('ListAnimalScene');
    await g.advance(2);
    if (level === 2) await shot('list');
    await g.tapFirst((n) => isType(n, 'RadioButton') && n.tag === 1);
    await g.advance(2);
    await g.waitFor('HardMode');
    await g.advance(4);
    await shot(name);
  }
  await page.close();
  await server.close();
  return shots;
}

// PSNR and the largest 5x5-area difference of two PNG files, decoded by the browser.
async function compare(browser, a, b) {
  const page = await browser.newPage();
  try {
    const url = (f) => 'data:image/png;base64,' + fs.readFileSync(f).toString('base64');
    return await page.evaluate(async (a, b) => {
      const load = (src) => new Promise((ok, bad) => {
        const i = new Image();
        i.onload = () => ok(i);
        i.onerror = () => bad(new Error('cannot decode'));
        i.src = src;
      });
      const [ia, ib] = await Promise.all([load(a), load(b)]);
      if (ia.width !== ib.width || ia.height !== ib.height) return { sizes: true };
      const w = ia.width, h = ia.height;
      const pixels = (img) => {
        const c = document.createElement('canvas');
        c.width = w; c.height = h;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return g.getImageData(0, 0, w, h).data;
      };
      const pa = pixels(ia), pb = pixels(ib);
      let sq = 0, differ = 0;
      const diff = new Float64Array(w * h * 3);
      for (let i = 0, j = 0; i < pa.length; i += 4, j += 3) {
        for (let k = 0; k < 3; k++) {
          const d = pa[i + k] - pb[i + k];
          sq += d * d;
          diff[j + k] = d;
        }
        if (pa[i] !== pb[i] || pa[i + 1] !== pb[i + 1] || pa[i + 2] !== pb[i + 2]) differ++;
      }
      const mse = sq / (w * h * 3);
      // Signed differences averaged over 5x5 pixels: dithering's noise cancels, a shift of
      // colour over an area stays.
      let area = 0;
      for (let y = 2; y < h - 2; y++) {
        for (let x = 2; x < w - 2; x++) {
          for (let k = 0; k < 3; k++) {
            let s = 0;
            for (let dy = -2; dy <= 2; dy++)
              for (let dx = -2; dx <= 2; dx++) s += diff[((y + dy) * w + x + dx) * 3 + k];
            area = Math.max(area, Math.abs(s / 25));
          }
        }
      }
      return { psnr: mse === 0 ? Infinity : 10 * Math.log10(255 * 255 / mse), area, differ: differ / (w * h) };
    }, url(a), url(b));
  } finally {
    await page.close();
  }
}

const browser = await launch();
try {
  const mine = await play(browser, 'this', siteDir);
  const theirs = await play(browser, 'other', other);
  for (let i = 0; i < mine.length; i++) {
    const r = await compare(browser, mine[i][1], theirs[i][1]);
    if (r.sizes) { console.log(`${mine[i][0]}: sizes differ`); continue; }
    console.log(`${mine[i][0].padEnd(20)} PSNR ${r.psnr === Infinity ? 'identical' : r.psnr.toFixed(1) + ' dB'}, ` +
                `largest 5x5-area difference ${r.area.toFixed(1)} of 255, ${(r.differ * 100).toFixed(1)}% of pixels differ at all`);
  }
} finally {
  await browser.close();
}
