// Frames as coarse grids of mean colours, so frames of one scene at different pixel densities
// (and with a little animation between them) can be held against each other: a grid is 64
// cells across and as many down as the frame's shape gives; two grids differ in the share of
// cells whose mean colours are far apart. Decoded and scaled in the browser, which reads PNG.
import fs from 'node:fs';

const ACROSS = 64;

// Its page is opened first and stays behind the game's pages (a page in front of the game
// would stop the game's frames).
export class Cells {
  static async open(browser) {
    const c = new Cells();
    c.page = await browser.newPage();
    return c;
  }
  async grid(file) {
    const src = 'data:image/png;base64,' + fs.readFileSync(file).toString('base64');
    return this.page.evaluate(async (src, across) => {
      const img = await new Promise((ok, bad) => {
        const i = new Image();
        i.onload = () => ok(i);
        i.onerror = () => bad(new Error('cannot decode'));
        i.src = src;
      });
      const cw = across, ch = Math.max(1, Math.round(across * img.height / img.width));
      const c = document.createElement('canvas');
      c.width = cw;
      c.height = ch;
      const g = c.getContext('2d');
      g.imageSmoothingEnabled = true;
      g.imageSmoothingQuality = 'high';
      g.drawImage(img, 0, 0, cw, ch);
      return { w: cw, h: ch, px: Array.from(g.getImageData(0, 0, cw, ch).data) };
    }, src, ACROSS);
  }
  async close() { await this.page.close(); }
}

// The share of cells whose colours differ by more than `far` (sum over red, green and blue),
// over the whole frame or the cells inside `region` ({x0, y0, x1, y1} as fractions of the
// frame, y down).
export function differ(a, b, region = null, far = 90) {
  if (a.w !== b.w || a.h !== b.h) return 1;
  const r = region || { x0: 0, y0: 0, x1: 1, y1: 1 };
  const cx0 = Math.floor(r.x0 * a.w), cx1 = Math.ceil(r.x1 * a.w);
  const cy0 = Math.floor(r.y0 * a.h), cy1 = Math.ceil(r.y1 * a.h);
  let n = 0, all = 0;
  for (let y = Math.max(0, cy0); y < Math.min(a.h, cy1); y++) {
    for (let x = Math.max(0, cx0); x < Math.min(a.w, cx1); x++) {
      const i = 4 * (y * a.w + x);
      const d = Math.abs(a.px[i] - b.px[i]) + Math.abs(a.px[i + 1] - b.px[i + 1]) + Math.abs(a.px[i + 2] - b.px[i + 2]);
      if (d > far) n++;
      all++;
    }
  }
  return all ? n / all : 0;
}
